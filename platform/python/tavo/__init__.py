"""The Python side of the UI: a page of controls that the client draws.

    import tavo

    def main(page):
        page.title = "Hello"
        page.add(tavo.Text("Hello"))

    tavo.app(main)

The client/program protocol is described in docs/protocol.md.
"""

from .alignment import Alignment, CrossAxisAlignment, FontWeight, MainAxisAlignment
from .app import app
from .application import Application
from .control import Control, ControlEvent
from .controls import (
    AlertDialog,
    Checkbox,
    Column,
    Container,
    Divider,
    Dropdown,
    DropdownOption,
    FilledButton,
    Icon,
    IconButton,
    JavaScriptMode,
    Image,
    ImageFit,
    ListView,
    OutlinedButton,
    ProgressBar,
    Radio,
    RadioGroup,
    Row,
    Slider,
    SnackBar,
    Switch,
    Tab,
    Tabs,
    Text,
    TextButton,
    TextField,
    WebView,
)
from .errors import InvokeMethodError, SessionEndedError
from .page import Page
from .protocol import PROTOCOL_VERSION
from .url_launcher import UrlLauncher
from .services import (
    Battery,
    BatteryState,
    Clipboard,
    Connectivity,
    ConnectivityState,
    DeviceInfo,
    DeviceInformation,
    FilePicker,
    Monitor,
    PackageInfo,
    PackageInformation,
    Preferences,
    ScreenBrightness,
    Screens,
    Share,
    WakeLock,
    monitors_from_client,
)

__all__ = [
    "PROTOCOL_VERSION",
    "AlertDialog",
    "Alignment",
    "Application",
    "Checkbox",
    "Column",
    "Container",
    "Control",
    "ControlEvent",
    "CrossAxisAlignment",
    "Divider",
    "Dropdown",
    "DropdownOption",
    "FilledButton",
    "FontWeight",
    "Icon",
    "IconButton",
    "InvokeMethodError",
    "JavaScriptMode",
    "Image",
    "ImageFit",
    "ListView",
    "MainAxisAlignment",
    "OutlinedButton",
    "Page",
    "ProgressBar",
    "Radio",
    "RadioGroup",
    "Row",
    "SessionEndedError",
    "Slider",
    "SnackBar",
    "Switch",
    "Tab",
    "Tabs",
    "Text",
    "TextButton",
    "TextField",
    "UrlLauncher",
    "WebView",
    "app",
]
# The desktop's services.
__all__ += [
    "Battery",
    "BatteryState",
    "Clipboard",
    "Connectivity",
    "ConnectivityState",
    "DeviceInfo",
    "DeviceInformation",
    "FilePicker",
    "Monitor",
    "PackageInfo",
    "PackageInformation",
    "Preferences",
    "ScreenBrightness",
    "Screens",
    "Share",
    "WakeLock",
    "monitors_from_client",
]
