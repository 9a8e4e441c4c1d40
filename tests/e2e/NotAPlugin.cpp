// A shared library that is no plug-in: it has code but no GetPluginInfo.
extern "C" int NotAPluginAnswer() {
    return 42;
}
