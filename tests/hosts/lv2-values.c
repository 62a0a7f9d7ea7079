/* A minimal LV2 host that prints the parameter values a plug-in tells its host, as patch:Set
   messages on its atom output, without anyone touching a control:

       lv2-values <plug-in URI> <ID=normalised value>...

   It runs a fresh instance for a few blocks and prints "fresh <ID> <value>" for every value the
   plug-in announced; then it sets the given values through patch:Set messages, saves the
   instance's state through the state interface, restores that state into a second, fresh
   instance, runs it and prints "restored <ID> <value>" likewise. The blocks are 100 ms apart,
   so that work the plug-in hands to its own message thread can take place between them.
   Built and run by run-host-checks.sh; it needs lilv (liblilv-dev) and the LV2 headers (lv2-dev). */
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Each atom port gets a buffer of atomCapacity bytes (65536). Audio and control buffers are
   indexed by port index, so only the first maxPorts ports are ever connected. */
enum { blockSize = 256, maxPorts = 64, maxUris = 4096, atomCapacity = 1 << 16 };
static const double sampleRate = 48000.0;

/* The table of interned URIs. A URID is its index plus one, so URID 0 is never handed out and
   keeps its meaning of "no mapping". */
static char* uris[maxUris];
static uint32_t numUris;

/* Finds a URI by linear comparison with every interned string and returns its existing URID, so
   the same URI always maps to the same number. Otherwise it copies the URI in as the next URID,
   and returns 0 once all maxUris slots are taken. */
static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
{
    (void) handle;
    for (uint32_t i = 0; i < numUris; ++i)
        if (strcmp (uris[i], uri) == 0)
            return i + 1;
    if (numUris == maxUris)
        return 0;
    uris[numUris] = strdup (uri);
    return ++numUris;
}

static const char* unmap (LV2_URID urid)
{
    /* Returns "" for 0 or for any number that map never handed out. */
    return urid >= 1 && urid <= numUris ? uris[urid - 1] : "";
}

/* The handle stays NULL because map ignores it. runBlock hands this same struct to the atom forge. */
static LV2_URID_Map mapFeature = { NULL, map };

/* The buffers for one plug-in instance, indexed by port. At most one of isAtomInput and
   isAtomOutput is set for a port, and both stay 0 for audio and control ports. */
typedef struct
{
    LilvInstance* instance;
    float audio[maxPorts][blockSize];
    float controls[maxPorts];
    int isAtomInput[maxPorts];
    int isAtomOutput[maxPorts];
    /* Declared as uint64_t so each atom buffer is 8-byte aligned, which atom sequences and their
       events require. */
    uint64_t atoms[maxPorts][atomCapacity / sizeof (uint64_t)];
    uint32_t numPorts;
} Host;

/* Holds one property only: a key, its type and a copy of its bytes. */
typedef struct
{
    char* text;
    size_t size;
    LV2_URID key, type;
} SavedState;

/* Each call frees the previous copy and overwrites it, so after a save only the last property the
   plug-in stored remains. */
static LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                               uint32_t type, uint32_t flags)
{
    (void) flags;
    SavedState* state = (SavedState*) handle;
    free (state->text);
    state->text = malloc (size);
    memcpy (state->text, value, size);
    state->size = size;
    state->key = key;
    state->type = type;
    return LV2_STATE_SUCCESS;
}

/* Returns NULL for every key except the one store kept last. */
static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    SavedState* state = (SavedState*) handle;
    if (key != state->key)
        return NULL;
    *size = state->size;
    *type = state->type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return state->text;
}

/* The options and features are static, so they outlive this call and both instances share them.
   The options list ends with an entry whose key is 0. */
static void openHost (Host* host, LilvWorld* world, const LilvPlugin* plugin)
{
    static int32_t maxBlock = blockSize;
    static LV2_Options_Option options[2];
    options[0] = (LV2_Options_Option) { LV2_OPTIONS_INSTANCE, 0, map (NULL, LV2_BUF_SIZE__maxBlockLength),
                                        sizeof (int32_t), map (NULL, LV2_ATOM__Int), &maxBlock };
    options[1] = (LV2_Options_Option) { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, NULL };

    static LV2_Feature mapF = { LV2_URID__map, &mapFeature };
    static LV2_Feature optionsF = { LV2_OPTIONS__options, options };
    static LV2_Feature boundedF = { LV2_BUF_SIZE__boundedBlockLength, NULL };
    static const LV2_Feature* features[] = { &mapF, &optionsF, &boundedF, NULL };

    /* Clearing the whole struct leaves both atom flags at 0, so audio and control ports are
       skipped by the atom loops in runBlock. */
    memset (host, 0, sizeof (*host));
    host->instance = lilv_plugin_instantiate (plugin, sampleRate, features);
    if (host->instance == NULL)
    {
        fprintf (stderr, "cannot instantiate the plug-in\n");
        exit (1);
    }

    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    host->numPorts = lilv_plugin_get_num_ports (plugin);

    for (uint32_t i = 0; i < host->numPorts && i < maxPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        /* Any port that is neither audio nor atom is treated as a control port and connected to
           its float slot. */
        void* data = &host->controls[i];

        if (lilv_port_is_a (plugin, port, audioClass))
            data = host->audio[i];
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            data = host->atoms[i];
            host->isAtomInput[i] = lilv_port_is_a (plugin, port, inputClass);
            /* Any atom port that is not an input counts as an output. */
            host->isAtomOutput[i] = ! host->isAtomInput[i];
        }
        else
        {
            LilvNode* value = NULL;
            lilv_port_get_range (plugin, port, &value, NULL, NULL);
            /* The control starts at the port's declared default, or at 0 when the plug-in declares
               none. */
            host->controls[i] = value != NULL ? lilv_node_as_float (value) : 0.0f;
            lilv_node_free (value);
        }

        lilv_instance_connect_port (host->instance, i, data);
    }

    lilv_node_free (audioClass);
    lilv_node_free (atomClass);
    lilv_node_free (inputClass);
    lilv_instance_activate (host->instance);
}

/** Runs one block; the atom inputs carry the given patch:Set messages (ID=value strings). */
static void runBlock (Host* host, const char* pluginUri, char** settings, int numSettings, const char* label)
{
    /* The input sequences are forged anew before every block. With no settings, each atom input
       carries an empty sequence, so nothing is repeated from the previous block. */
    for (uint32_t i = 0; i < host->numPorts && i < maxPorts; ++i)
    {
        if (host->isAtomInput[i])
        {
            LV2_Atom_Forge forge;
            LV2_Atom_Forge_Frame sequence;
            lv2_atom_forge_init (&forge, &mapFeature);
            lv2_atom_forge_set_buffer (&forge, (uint8_t*) host->atoms[i], atomCapacity);
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);

            for (int s = 0; s < numSettings; ++s)
            {
                char property[1024];
                const char* equals = strchr (settings[s], '=');
                if (equals == NULL)
                    continue;
                /* The property URI is the plug-in URI, a colon and the ID. For example, "GAIN=0.5"
                   becomes "<plug-in URI>:GAIN". The result is cut short at 1023 characters. */
                snprintf (property, sizeof (property), "%s:%.*s", pluginUri, (int) (equals - settings[s]), settings[s]);

                LV2_Atom_Forge_Frame object;
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &object, 0, map (NULL, LV2_PATCH__Set));
                lv2_atom_forge_key (&forge, map (NULL, LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, map (NULL, property));
                lv2_atom_forge_key (&forge, map (NULL, LV2_PATCH__value));
                /* The value after '=' is parsed with strtof, so text that is not a number gives 0. */
                lv2_atom_forge_float (&forge, strtof (equals + 1, NULL));
                lv2_atom_forge_pop (&forge, &object);
            }

            lv2_atom_forge_pop (&forge, &sequence);
        }
        else if (host->isAtomOutput[i])
        {
            LV2_Atom* atom = (LV2_Atom*) host->atoms[i];
            /* Before running, each output announces its free space as a Chunk whose size is the
               capacity minus the header. The plug-in is expected to overwrite this with a
               sequence. */
            atom->size = atomCapacity - sizeof (LV2_Atom);
            atom->type = map (NULL, LV2_ATOM__Chunk);
        }
    }

    lilv_instance_run (host->instance, blockSize);

    const LV2_URID patchSet = map (NULL, LV2_PATCH__Set);
    const LV2_URID property = map (NULL, LV2_PATCH__property);
    const LV2_URID value = map (NULL, LV2_PATCH__value);
    const LV2_URID floatType = map (NULL, LV2_ATOM__Float);

    for (uint32_t i = 0; i < host->numPorts && i < maxPorts; ++i)
    {
        if (! host->isAtomOutput[i])
            continue;

        const LV2_Atom_Sequence* sequence = (const LV2_Atom_Sequence*) host->atoms[i];

        /* If the plug-in left the Chunk in place, or wrote anything that is not a sequence, the
           port is skipped. */
        if (sequence->atom.type != map (NULL, LV2_ATOM__Sequence))
            continue;

        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            const LV2_Atom_Object* object = (const LV2_Atom_Object*) &event->body;

            if (object->body.otype != patchSet)
                continue;

            const LV2_Atom* key = NULL;
            const LV2_Atom* number = NULL;
            lv2_atom_object_get (object, property, &key, value, &number, 0);

            if (key != NULL && number != NULL && number->type == floatType)
            {
                const char* uri = unmap (((const LV2_Atom_URID*) key)->body);
                /* Only the part after the last colon is printed, so "<plug-in URI>:GAIN" prints as
                   "GAIN". A URI without a colon is printed whole. */
                const char* id = strrchr (uri, ':');
                printf ("%s %s %.6f\n", label, id != NULL ? id + 1 : uri, ((const LV2_Atom_Float*) number)->body);
            }
        }
    }
}

static void pause100ms (void)
{
    const struct timespec t = { 0, 100 * 1000 * 1000 };
    nanosleep (&t, NULL);
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf (stderr, "usage: lv2-values <plug-in URI> <ID=normalised value>...\n");
        return 2;
    }

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uri = lilv_new_uri (world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);

    if (plugin == NULL)
    {
        fprintf (stderr, "plug-in %s not found\n", argv[1]);
        return 1;
    }

    /* Static rather than on the stack: each Host holds 64 atom buffers of 64 KiB, which is 4 MiB,
       plus its audio buffers. */
    static Host fresh, restored;
    openHost (&fresh, world, plugin);

    /* Four blocks, each followed by a pause, to collect the values a fresh instance announces on
       its own. */
    for (int b = 0; b < 4; ++b)
    {
        runBlock (&fresh, argv[1], NULL, 0, "fresh");
        pause100ms();
    }

    /* This block delivers the patch:Set messages. Anything the plug-in sends back in reply is
       printed under the label "set". */
    runBlock (&fresh, argv[1], argv + 2, argc - 2, "set");

    const LV2_State_Interface* stateInterface = (const LV2_State_Interface*)
        lilv_instance_get_extension_data (fresh.instance, LV2_STATE__interface);

    if (stateInterface == NULL)
    {
        fprintf (stderr, "the plug-in has no state interface\n");
        return 1;
    }

    SavedState state = { NULL, 0, 0, 0 };
    /* The instance is saved with the one-slot store, so state keeps whichever property the plug-in
       stored last. */
    stateInterface->save (lilv_instance_get_handle (fresh.instance), store, &state, LV2_STATE_IS_POD, NULL);
    lilv_instance_deactivate (fresh.instance);
    /* The fresh instance is released before the second one is opened. */
    lilv_instance_free (fresh.instance);

    openHost (&restored, world, plugin);
    /* The saved bytes reach the new instance only when it asks retrieve for the same key that
       store kept. */
    stateInterface->restore (lilv_instance_get_handle (restored.instance), retrieve, &state, LV2_STATE_IS_POD, NULL);

    for (int b = 0; b < 4; ++b)
    {
        runBlock (&restored, argv[1], NULL, 0, "restored");
        pause100ms();
    }

    lilv_instance_deactivate (restored.instance);
    lilv_instance_free (restored.instance);
    free (state.text);
    lilv_node_free (uri);
    lilv_world_free (world);
    return 0;
}
