"""The one kind of failure the tool reports: a sentence for the maker."""


class MakerError(Exception):
    """What went wrong, as one line; the tool prints it and exits with 1."""


class UsageError(MakerError):
    """A command line the tool cannot run; exit status 2."""
