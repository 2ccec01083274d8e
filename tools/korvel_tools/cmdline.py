"""Reading the tools' command lines: an option's value given as "--name VALUE" or as "--name=VALUE"."""


def option_name(arg: str) -> str:
    """The option that `arg` names: "--fill=1=a" -> "--fill"."""
    return arg.partition("=")[0]


def option_value(arg: str, rest: list[str]) -> str | None:
    """The value of the option `arg`: what follows its "=", or else the
    next argument, which is taken off the front of `rest`; None when there
    is neither."""
    _, eq, inline = arg.partition("=")
    if eq:
        return inline
    if rest:
        return rest.pop(0)
    return None
