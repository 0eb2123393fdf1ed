"""`new DIR`: a small starting app that runs as it is."""

from __future__ import annotations

import shutil
from pathlib import Path

from .staging import staged_folder

_TEMPLATE = Path(__file__).with_name("template")


def new_app(target: Path, app_id: str, name: str) -> None:
    substitutions = {
        "@ID@": app_id,
        # Texts that land in Python or JSON source go in as literals.
        "@NAME_LITERAL@": repr(name),
    }
    with staged_folder(target) as staging:
        for template in sorted(_TEMPLATE.iterdir()):
            if template.suffix == ".in":
                text = template.read_text(encoding="utf-8")
                for placeholder, value in substitutions.items():
                    text = text.replace(placeholder, value)
                (staging / template.stem).write_text(text, encoding="utf-8")
            else:
                shutil.copyfile(template, staging / template.name)
