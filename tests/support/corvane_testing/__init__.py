"""What the Python tests of corvane share, imported as `corvane_testing.<module>`.

ctest puts tests/support on PYTHONPATH for every Python test.

- `packaged_app`: a packaged app made from Python sources, run headlessly or in a window;
- `running_app`, `screen`, `probe_client`: an app in a window, read through its test probe;
- `developer_program`: the app's program started by hand for developer mode;
- `x_server`: an Xvfb display of our own;
- `fake_client`: a client of tavo's protocol, over a socket or a stand-in bridge;
- `generated_bundle`: a large app bundle of realistic make-up, for the benchmarks.
"""
