"""Errors that the program sees when it talks to the client."""


class InvokeMethodError(RuntimeError):
    """The client answered a method call with an error; the text is the client's."""


class SessionEndedError(RuntimeError):
    """The page's session ended (the client went away) before the work was done."""
