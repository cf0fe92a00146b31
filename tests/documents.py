"""The documents whose recipes and facts the tests hold to: the README, the guide and the two
manual pages (the reference)."""

import os

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
README = os.path.join(SOURCE, "README.md")
GUIDE = os.path.join(SOURCE, "doc", "guide.md")
PROGRAM_MANUAL = os.path.join(SOURCE, "packaging", "lapsewarden.8")
SETTINGS_MANUAL = os.path.join(SOURCE, "packaging", "lapsewarden.conf.5")


def text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def guide():
    return text(GUIDE)


def section(document, heading):
    """The text under a heading ("### Failover"), up to the next heading of its level or above."""
    level = heading.split(" ", 1)[0]
    start = document.index(heading + ("" if heading.endswith("\n") else ""))
    rest = document[start + len(heading):]
    ends = [rest.find("\n" + "#" * n + " ") for n in range(1, len(level) + 1)]
    ends = [e for e in ends if e >= 0]
    return document[start:start + len(heading) + (min(ends) if ends else len(rest))]
