"""Entry of the makers' tool; CMake's launcher (<build>/tavo_maker) runs it
with Debian's /usr/bin/python3 in isolated mode."""

import sys
from pathlib import Path

_HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(_HERE), str(_HERE.parent / "update_service")]

from maker.cli import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
