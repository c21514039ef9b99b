"""How a Python test suite ends, for ctest: 0 when it passed, 77 (ctest's skipped, through
SKIP_RETURN_CODE) only when nothing in it ran, every test having skipped, and 1 when anything
failed, whatever skipped beside it."""
import sys
import unittest

SKIPPED = 77


def main():
    result = unittest.main(verbosity=2, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIPPED if len(result.skipped) == result.testsRun else 0)
