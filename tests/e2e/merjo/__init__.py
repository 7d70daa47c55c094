"""End-to-end case tables of one program (or of all, in common/)."""
