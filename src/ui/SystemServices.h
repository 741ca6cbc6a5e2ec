#pragma once

// The window layer's side of the foundation's services: the message boxes become the default
// message service and the print system's list the source of ListPrinters. VelmoraApplication
// installs both; a test that builds its own application object calls this when it needs them.
void InstallSystemServices();
