"""Process supervision and GUI driving shared by tools/, tests/e2e and bench/."""
