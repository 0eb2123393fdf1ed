"""What the Python tests of corvane share, imported as `corvane_testing.<module>`.

ctest puts tests/support on PYTHONPATH for every Python test.

- `packaged_app`: a packaged app made from Python sources, run headlessly or in a window;
- `running_app`, `screen`, `probe_client`: an app in a window, read through its test probe;
- `developer_program`: the app's program started by hand for developer mode;
- `desktop_bus`: a D-Bus of our own with stand-ins of desktop services (UPower, the session manager);
- `x_server`: an Xvfb display of our own (also a command that runs a C++ test of widgets on one);
- `fake_client`: a client of tavo's protocol, over a socket or a stand-in bridge;
- `release_tool`: the maker's release tool run as its users run it, and signing keys;
- `signed_releases`: signed releases, installed versions and an update service's catalogue;
- `bundle_index`: the index pack writes beside a bundle, read and written to craft lying ones;
- `service_client`: a client of the local update service that trusts only its CA;
- `service_process`: that service as a child process for the benchmarks (bytes sent, a paced link);
- `file_trees`: folders written from a description, snapshots, repeatable content;
- `generated_bundle`: a large app bundle of realistic make-up, for the benchmarks;
- `reference_intact`: the installed-tree check written plainly in Python, the native one's reference;
- `waiting`: waiting for another process or thread, always with a deadline.

Its C++ counterpart is tests/support/corvane_test_support.
"""
