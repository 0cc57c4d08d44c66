// Placeholder translation unit until the first picker lands.
