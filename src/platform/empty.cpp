// Keeps an empty layer a valid library while it has no sources of its own.
