"""Cost of changing one row's text in a ListView of 10,000 rows against a
ListView of 100 rows, on the program's side: the bytes of the patch the
change sends, and the time from the change to the patch being ready
(`Page.update()` making the patch). Goal: at most 1.5 times the 100-row
figures, for bytes and for time. Adding one row and removing it are measured the
same way.

    /usr/bin/python3 bench/list_view/one_row_change.py [ROUNDS]
"""

from __future__ import annotations

import statistics
import sys
import time
import types
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "platform" / "python"))

import tavo  # noqa: E402


def measure(rows: int, rounds: int) -> tuple[int, float]:
    """Bytes of one row's patch, and the median seconds to make it."""
    sent: list[tuple[list[bytes], list[int]]] = []
    session = types.SimpleNamespace(ended=False, loop_thread_id=None,
                                    send_patch=lambda changed, removed, edits: sent.append((changed, removed, edits)))
    page = tavo.Page(session, loop=None, platform="linux", theme="light", width=800, height=600)
    texts = [tavo.Text(f"Row {index}") for index in range(rows)]
    page.controls.append(tavo.ListView(texts, expand=True))
    page.flush()
    seconds, sizes = [], []
    for round_ in range(rounds):
        texts[rows // 2].value = f"Changed {round_}"
        start = time.perf_counter()
        page.flush()
        seconds.append(time.perf_counter() - start)
        changed, removed, edits = sent[-1]
        sizes.append(sum(len(text) for text in changed + edits) + 8 * len(removed))
    assert len(set(sizes)) <= 2, sizes
    return max(sizes), statistics.median(seconds)


def measure_edit(rows: int, rounds: int) -> tuple[int, float, int, float]:
    """Bytes and median seconds of the patch for one row added in the middle, then for it removed."""
    sent: list[tuple[list[bytes], list[int]]] = []
    session = types.SimpleNamespace(ended=False, loop_thread_id=None,
                                    send_patch=lambda changed, removed, edits: sent.append((changed, removed, edits)))
    page = tavo.Page(session, loop=None, platform="linux", theme="light", width=800, height=600)
    view = tavo.ListView([tavo.Text(f"Row {index}") for index in range(rows)], expand=True)
    page.controls.append(view)
    page.flush()
    added, removed_ = [], []
    for round_ in range(rounds):
        for insert, figures in ((True, added), (False, removed_)):
            if insert:
                view.controls.insert(rows // 2, tavo.Text(f"Added {round_}"))
            else:
                del view.controls[rows // 2]
            start = time.perf_counter()
            page.flush()
            seconds = time.perf_counter() - start
            changed, removed, edits = sent[-1]
            figures.append((sum(len(text) for text in changed + edits) + 8 * len(removed), seconds))
    return (max(size for size, _ in added), statistics.median(seconds for _, seconds in added),
            max(size for size, _ in removed_), statistics.median(seconds for _, seconds in removed_))


def main() -> None:
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 50
    small_bytes, small_time = measure(100, rounds)
    large_bytes, large_time = measure(10_000, rounds)
    print(f"100 rows:    {small_bytes} bytes, {small_time * 1e3:.3f} ms (median of {rounds})")
    print(f"10,000 rows: {large_bytes} bytes, {large_time * 1e3:.3f} ms (median of {rounds})")
    print(f"ratio bytes {large_bytes / small_bytes:.2f} (goal at most 1.5), time {large_time / small_time:.2f} (goal at most 1.5)")
    small_edit, large_edit = measure_edit(100, rounds), measure_edit(10_000, rounds)
    for label, small_size, small_seconds, large_size, large_seconds in (
        ("one row added", small_edit[0], small_edit[1], large_edit[0], large_edit[1]),
        ("one row removed", small_edit[2], small_edit[3], large_edit[2], large_edit[3]),
    ):
        print(f"{label}: 100 rows {small_size} bytes, {small_seconds * 1e3:.3f} ms; "
              f"10,000 rows {large_size} bytes, {large_seconds * 1e3:.3f} ms; "
              f"ratio bytes {large_size / small_size:.2f}, time {large_seconds / small_seconds:.2f}")


if __name__ == "__main__":
    main()
