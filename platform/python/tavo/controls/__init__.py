"""The controls a page can hold."""

from .alert_dialog import AlertDialog
from .column import Column
from .container import Container
from .dialog import DialogControl
from .filled_button import FilledButton
from .progress_bar import ProgressBar
from .row import Row
from .snack_bar import SnackBar
from .text import Text
from .web_view import JavaScriptMode, WebView

__all__ = [
    "AlertDialog",
    "Column",
    "Container",
    "DialogControl",
    "FilledButton",
    "JavaScriptMode",
    "ProgressBar",
    "Row",
    "SnackBar",
    "Text",
    "WebView",
]
