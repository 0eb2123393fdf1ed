"""The desktop's services, reached through the page's client: each acts on the
page whose handler or task runs, or on the page it is given."""

from .battery import Battery, BatteryState
from .clipboard import Clipboard
from .connectivity import Connectivity, ConnectivityState
from .device_info import DeviceInfo, DeviceInformation
from .file_picker import FilePicker
from .package_info import PackageInfo, PackageInformation
from .preferences import Preferences
from .screens import Monitor, Screens, monitors_from_client
from .unavailable import ScreenBrightness, Share
from .wake_lock import WakeLock

__all__ = [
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
