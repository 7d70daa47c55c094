"""kelvo3 on a listing whose control line claims far more lines than the
listing holds: refused as a malformed listing at the first missing line,
without first asking for room for all the claimed lines."""
from kelvo3.child import PLAIN, case

LEADING = "kelvo3: invalid kelvo format; incorrect leading line chars\n"

CASES = [
    case("delete_claims_more", "1,999999999999999d0\\n< a\\n", LEADING),
    case("add_claims_more", "0a1,999999999999999\\n> a\\n", LEADING),
    case("change_claims_more", "1c1,999999999999999\\n< a\\n---\\n> b\\n", LEADING),
]
