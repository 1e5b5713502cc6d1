// Runs before the program starts: the page's PC98_* settings become its environment, as the
// native build reads them. ENV is the runtime's environment, in the build for the C library's
// getenv, with which the program reads its settings.
Module.preRun = Module.preRun || [];
Module.preRun.push(function() {
    var settings = Module.edamaruSettings || {};
    Object.keys(settings).forEach(function(name) {
        ENV[name] = settings[name];
    });
});
