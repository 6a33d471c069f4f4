# Filled in by the catalogue generator rules.
