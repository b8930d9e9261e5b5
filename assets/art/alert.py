"""The two buttons of the alert overlay."""

from . import buttons
from .render import Picture


def pictures():
    return [
        Picture("btOk", 145, 65, buttons.labelled(145, 65, "OK", 32, "#21c45a")),
        Picture("btCancel", 145, 65, buttons.labelled(145, 65, "CANCEL", 22, "#e8404f")),
    ]
