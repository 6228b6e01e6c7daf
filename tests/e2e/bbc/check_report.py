"""The closing lines the checks in this folder print."""


def report(checks, failures):
    """Prints each failure and then "N passed, M failed" over `checks` checks.

    Returns the exit status: 1 if anything failed, else 0.
    """
    for f in failures:
        print("FAIL: " + f)
    print(f"{checks - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0
