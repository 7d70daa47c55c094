// merjo: placeholder so the library has a unit; replace with real units.
