// The call table over the library manager, the string resources and the
// character services' two exports and a few of their slots. Library handles
// come live, freed, of an earlier manager and made up: the manager checks
// them. Resource handles come only live (they are module handles).
#include "chaos.h"

#include <cstring>

namespace chaos {

namespace {

Model &model = host.model;
Rng &rng() { return host.rng; }

void *Dlib() { return DrawInstance(ORV_ID_DLIB); }

// Flags: NoRaise mostly, an asset type sometimes (released by dtFreeLib
// when the step's scope takes an exception: the handle is not kept then).
uint16_t DrawLoadFlags(bool *recorded) {
    const uint16_t type = rng().Chance(15) ? static_cast<uint16_t>(rng().Pick({1u, 2u})) : 0;
    *recorded = type != 0;
    return static_cast<uint16_t>(type | (rng().Chance(75) ? NoRaise : 0));
}

const char *DrawLibraryName(bool *chaosModule) {
    *chaosModule = false;
    switch (rng().Below(7)) {
    case 0: *chaosModule = true; return host.modulePath.c_str();
    case 1: return "dlib_named.dll";
    case 2: return "dlib_ordinals.dll";
    case 3: return "%chaos";
    case 4: return "%missing";
    case 5: return "kernel32.dll";
    default: return DrawPath(0, true);
    }
}

void *ORVAPI Resolve(const char *name, uint32_t ordinal) {
    static int resolved;
    return (name != nullptr || ordinal == 1) ? &resolved : nullptr;
}

void Load() {
    bool chaosModule, recorded;
    const char *name = DrawLibraryName(&chaosModule);
    const uint16_t flags = DrawLoadFlags(&recorded);
    uint32_t handle;
    if (rng().Chance(50)) {
        handle = ORVLMLoadLib(Dlib(), name, flags);
    } else {
        void *entry = reinterpret_cast<void *>(1);
        handle = ORVLMLoadLibEx(Dlib(), name, nullptr, rng().Chance(20) ? nullptr : &entry,
                                static_cast<uint16_t>(rng().Below(2)), flags);
        if (handle == 0 && entry != reinterpret_cast<void *>(1))
            Expect(entry == nullptr, "a failed load gave an entry");
    }
    // A recorded handle is the scope's: type 1 goes when the step ends,
    // type 2 when an exception lands in it.
    const bool scoped = recorded && ORVServiceGetContext() != nullptr && ORVServiceGetContext()->sam != nullptr;
    if (handle == 0 || (scoped && (flags & 0x0F) == 1)) return;
    AddLib(handle, chaosModule);
    if (scoped)
        model.assets.push_back({nullptr, 2, PendingAsset::Library, nullptr, 0, handle});
}

void FreeAndLookup() {
    const bool toFree = rng().Chance(35);
    const uint32_t handle = DrawLibHandle(toFree);
    switch (toFree ? rng().Below(2) : 2 + rng().Below(4)) {
    case 0:
        ORVLMFreeLib(Dlib(), handle);
        ForgetLib(handle);
        break;
    case 1:
        dtFreeLib(handle);
        ForgetLib(handle);
        break;
    case 2: ORVLMGetProc(Dlib(), handle, static_cast<uint16_t>(rng().Pick({0u, 1u, 2u, 5u, 65535u})), NoRaise); break;
    case 3: ORVLMGetProcByName(Dlib(), handle, rng().Pick({"Alpha", "Beta", "Nope", "", "ModuleReport"}), NoRaise); break;
    case 4:
        ORVLMGetProcEx(Dlib(), handle, rng().Pick({"#1", "#0", "#65536", "#x", "Gamma", "ChaosLiveObjects"}),
                       static_cast<uint16_t>(rng().Below(8)), NoRaise);
        break;
    default:
        // Without NoRaise a lookup that finds nothing raises into the step.
        ORVLMGetProcByName(Dlib(), handle, "NoSuchProcedure", 0);
        break;
    }
}

// The replaceable procedures: set and put back within the step, so that
// the framework's own loads see the system loader again.
uint32_t ORVAPI RefusingLoader(const char *, void *, void **entry, void *, uint16_t) {
    if (entry != nullptr) *entry = nullptr;
    return 0;
}

void ReplaceableProcs() {
    void *dlib = Dlib();
    if (ORVServiceGetPtr(ORV_ID_DLIB) == nullptr) {
        Expect(ORVLMSetLoadLibProc(nullptr, RefusingLoader) == 0, "a loader was set with no manager");
        return;
    }
    ORVLMSetLoadLibProc(dlib, RefusingLoader);
    bool chaosModule;
    const char *name = DrawLibraryName(&chaosModule);
    const uint32_t handle = ORVLMLoadLib(dlib, name, NoRaise);
    if (name != nullptr && name[0] != '%') Expect(handle == 0, "a refusing loader loaded something");
    if (handle != 0) AddLib(handle, chaosModule);
    ORVLMSetLoadLibProc(dlib, nullptr);
    ORVLMSetFreeLibProc(dlib, nullptr);
    ORVLMSetGetProcProc(dlib, nullptr);
}

void StaticLibs() {
    switch (rng().Below(3)) {
    case 0: ORVLMDefineStaticLib(Dlib(), rng().Pick({"%chaos", "%other", "nopercent", "%"}), Resolve); break;
    case 1: ORVLMDefineStaticLib(Dlib(), "%chaos", nullptr); break;
    default: ORVLMDefineStaticLib(Dlib(), DrawText(0, true), rng().Chance(50) ? Resolve : nullptr); break;
    }
}

// ---- string resources ------------------------------------------------------------

void *Estr() { return DrawInstance(ORV_ID_ESTR); }

void ResourceOpenClose() {
    if (!model.resources.empty() && rng().Chance(45)) {
        const size_t which = rng().Below(model.resources.size());
        void *resource = model.resources[which];
        if (ORVServiceGetPtr(ORV_ID_ESTR) == nullptr) return;  // closed by the host at the end
        ORVESTRResourceClose(Estr(), resource);
        model.resources.erase(model.resources.begin() + which);
        return;
    }
    static const char *const kFiles[] = {"estr_strings", "estr_strings.dll", "missing", "estr_elsewhere"};
    const char *file = rng().Chance(80) ? rng().Pick(kFiles) : DrawPath(0, true);
    const uint32_t flags = rng().Chance(75) ? NoRaise : 0;
    void *resource = ORVESTRResourceOpen(Estr(), rng().Chance(70) ? nullptr : DrawText(1, true), file, flags);
    if (resource != nullptr) model.resources.push_back(resource);
}

void GetStrings() {
    void *resource = model.resources.empty() || rng().Chance(10)
                         ? nullptr
                         : model.resources[rng().Below(model.resources.size())];
    const uint32_t number = rng().Pick({1u, 2u, 3u, 4u, 5u, 6u, 7u, 100u, 65535u});
    const uint32_t size = rng().Pick({0u, 1u, 2u, 20u, 21u, 260u, 261u});
    const uint32_t flags = rng().Chance(75) ? NoRaise : 0;
    Guarded buffer;
    char *out = buffer.Prepare(size * 2);
    if (rng().Chance(50)) {
        const uint32_t copied = ORVESTRGetString(Estr(), resource, number, out, size, flags);
        Expect(size == 0 || (copied & 0xFFFF) < size, "GetString copied more than fits");
    } else {
        const uint32_t copied = ORVESTRGetStringUni(Estr(), resource, rng().Word(), number,
                                                    reinterpret_cast<uint16_t *>(out), size, flags);
        Expect(size == 0 || (copied & 0xFFFF) < size, "GetStringUni copied more than fits");
    }
    Expect(buffer.Intact(), "a string was written past the buffer");
}

// ---- character services: a few slots of the default and its clone ---------------------

void CharacterSlots() {
    const ServiceContext *ctx = ORVServiceGetContext();
    void *cls = ctx != nullptr ? ctx->cls : nullptr;
    if (cls == nullptr) return;
    const ClsServiceSlots *slots = *static_cast<ClsServiceSlots const **>(cls);
    switch (rng().Below(3)) {
    case 0: {
        void *clone = slots->Clone(cls);
        if (clone == nullptr) return;
        Expect(slots->GetCharSet(clone) == slots->GetCharSet(cls), "a clone is in another set");
        slots->SetCharSet(clone, rng().Below(20));
        Expect(slots->Release(clone) == 0, "a clone's one reference did not end it");
        break;
    }
    case 1: {
        const char *text = DrawText(0, false);
        slots->Length(cls, text);
        slots->Size(cls, text);
        break;
    }
    default: {
        const uint32_t set = slots->GetCharSet(cls);
        slots->SetConvOption(cls, rng().Pick({0u, 255u, 256u}));
        Expect(slots->GetCharSet(cls) == set, "the set changed by itself");
        break;
    }
    }
}

}  // namespace

std::vector<CallEntry> LibraryCalls() {
    return {
        {"ORVLMLoadLib(Ex)", 5, Load},
        {"ORVLMFreeLib/GetProc", 6, FreeAndLookup},
        {"ORVLMSet*Proc", 1, ReplaceableProcs},
        {"ORVLMDefineStaticLib", 2, StaticLibs},
        {"ORVESTRResourceOpen/Close", 4, ResourceOpenClose},
        {"ORVESTRGetString(Uni)", 4, GetStrings},
        {"character-service slots", 2, CharacterSlots},
    };
}

}  // namespace chaos
