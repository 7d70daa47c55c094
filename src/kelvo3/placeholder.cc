// kelvo3: placeholder so the library has a unit; replace with real units.
