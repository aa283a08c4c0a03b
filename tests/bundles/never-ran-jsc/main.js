log("plain main.js ran instead of main.jsc");
