// The built VST2 library as a VST2 host's scanner sees it: opened by dlopen, its entry point
// called with a host that answers only its version, the channel counts read from the effect.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <memory>

#include <pluginterfaces/fst/aeffectx.h>

namespace
{
VstIntPtr minimalHost (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

struct LibraryCloser
{
    void operator() (void* library) const { dlclose (library); }
};
using Library = std::unique_ptr<void, LibraryCloser>;
} // namespace

TEST (VST2Host, EntryPointAnnouncesOneStereoInputAndOneStereoOutput)
{
    const Library library (dlopen (VELMORA_VST2_LIBRARY, RTLD_NOW | RTLD_LOCAL));
    ASSERT_NE (library, nullptr) << dlerror();

    using EntryPoint = AEffect* (*) (audioMasterCallback);
    const auto entryPoint = reinterpret_cast<EntryPoint> (dlsym (library.get(), "VSTPluginMain"));
    ASSERT_NE (entryPoint, nullptr) << dlerror();

    AEffect* effect = entryPoint (minimalHost);
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (effect->magic, kEffectMagic);
    effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);

    // The host sets its insert up with these counts.
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);

    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
}
