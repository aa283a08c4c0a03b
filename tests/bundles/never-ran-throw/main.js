// Ends at once with an empty message.
log("main.js started");
throw "";
