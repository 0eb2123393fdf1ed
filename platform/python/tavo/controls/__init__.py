"""The controls a page can hold."""

from .alert_dialog import AlertDialog
from .checkbox import Checkbox
from .column import Column
from .container import Container
from .dialog import DialogControl
from .divider import Divider
from .dropdown import Dropdown, DropdownOption
from .filled_button import FilledButton
from .icon import Icon
from .icon_button import IconButton
from .image import Image, ImageFit
from .list_view import ListView
from .outlined_button import OutlinedButton
from .progress_bar import ProgressBar
from .radio import Radio
from .radio_group import RadioGroup
from .row import Row
from .slider import Slider
from .snack_bar import SnackBar
from .switch import Switch
from .tabs import Tab, Tabs
from .text import Text
from .text_button import TextButton
from .text_field import TextField
from .web_view import JavaScriptMode, WebView

__all__ = [
    "AlertDialog",
    "Checkbox",
    "Column",
    "Container",
    "DialogControl",
    "Divider",
    "Dropdown",
    "DropdownOption",
    "FilledButton",
    "Icon",
    "IconButton",
    "JavaScriptMode",
    "Image",
    "ImageFit",
    "ListView",
    "OutlinedButton",
    "ProgressBar",
    "Radio",
    "RadioGroup",
    "Row",
    "Slider",
    "SnackBar",
    "Switch",
    "Tab",
    "Tabs",
    "Text",
    "TextButton",
    "TextField",
    "WebView",
]
