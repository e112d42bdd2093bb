"""The checked-in files a form generator makes: written under a temporary
name and renamed into place when they changed, or, with check, only
compared."""
import os


def update(files, check, script):
    """files: path -> content.  Returns the exit code: 1 when check finds a
    file out of date, else 0."""
    stale = []
    for path, content in files.items():
        old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if old != content:
            stale.append(path)
            if not check:
                tmp = path + ".tmp"
                with open(tmp, "w", encoding="utf-8") as fh:
                    fh.write(content)
                os.replace(tmp, path)
    if check and stale:
        print("out of date (run %s): %s" % (script, ", ".join(stale)))
        return 1
    return 0
