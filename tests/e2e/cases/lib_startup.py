"""Start-up conventions shared by the programs (placeholder table)."""
from harness import Case

CASES = []
