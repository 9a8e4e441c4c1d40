// A settings buffer read as each model's parameter record, the old versions included.
#include "FuzzSupport.h"
#include "model/NodeProperties.h"
#include "model/ParamsRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TNodeProperties block(nullptr);
    Refusable([&] { block.SetBuffer(Bytes(data, size)); });
    // The readers never raise: a buffer they cannot read gives the defaults and an error text.
    TParams716 r716;
    TParams721 r721;
    TParams829 r829;
    QString error;
    Read716Params(block, r716, &error);
    Read721Params(block, r721, &error);
    Read829Params(block, r829, &error);
    TBufferProtocol raw(Bytes(data, size));
    Refusable([&] { ReadOld721Record(raw, r721); });
    raw.Rewind();
    Refusable([&] { ReadOld829Record(raw, r829); });
    raw.Rewind();
    Refusable([&] { ReadOld716Record(raw, r716); });
    // What is written reads back as the same record.
    Write721Params(block, r721);
    TParams721 back;
    if (!Read721Params(block, back, &error) || !(back == r721)) std::abort();
    return 0;
}
