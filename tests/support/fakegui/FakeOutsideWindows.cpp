// Stand-ins of the outside services' windows, linked by every program with the engine. The
// replication windows' stand-ins are in FakeReplication.cpp, for the programs with the stand-in
// main window only; the programs with the real main window take the real windows.
