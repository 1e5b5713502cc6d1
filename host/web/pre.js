// Runs before the program starts: the page's PC98_* settings become its environment, as the
// native build reads them.
Module.preRun = Module.preRun || [];
Module.preRun.push(function() {
    var settings = Module.edamaruSettings || {};
    Object.keys(settings).forEach(function(name) {
        ENV[name] = settings[name];
    });
});
