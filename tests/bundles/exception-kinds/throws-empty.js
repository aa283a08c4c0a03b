// Throws an empty string at its top level.
throw "";
