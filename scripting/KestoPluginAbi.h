/*
 * The C interface between Kesto and its plug-ins.
 *
 * A plug-in is a shared object ("*.so") in the program's "Plugins" folder (or a folder below it). It
 * exports one function, kesto_plugin_module, which the program calls once with its own table and which
 * answers the module table: the plug-in classes of the library, each with its ProgID, display name,
 * the names of the methods it implements and a factory. Every object on either side of the interface is
 * a dispatch table: add ref, release, name look-up and invoke.
 *
 * Ownership rules:
 *  - A reference count starts at 1 for the creator; release at 0 deletes the object.
 *  - Arguments are owned by the caller and valid for the duration of the call. A callee that keeps an
 *    object argument adds a reference of its own.
 *  - A result (and a value written through a by-reference argument) belongs to the receiver: an object
 *    in it carries one reference for the receiver; a text or byte array in it is allocated with malloc
 *    and freed by the receiver with free. kesto_variant_clear does both.
 *  - The exception record's texts follow the same rule as results.
 *  - A by-reference argument's storage holds a value owned as a result is: a callee that writes it
 *    clears the old value first (kesto_variant_clear), and the caller frees what is there afterwards.
 *  - Texts are UTF-8 and carry their length; they need not end in a zero byte.
 *
 * Arguments travel in call order (the first argument first).
 * A call made on a thread the object does not serve answers KESTO_E_WRONG_THREAD; the program then
 * treats the call as failed and follows its rules for calls from other threads.
 */
#ifndef KESTO_PLUGIN_ABI_H
#define KESTO_PLUGIN_ABI_H

#include <stdint.h>
#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface. A module names the version it was built for; the program accepts only
 * its own. */
#define KESTO_PLUGIN_ABI_VERSION 1u

/* The name of the one entry point of a plug-in library. */
#define KESTO_PLUGIN_ENTRY "kesto_plugin_module"

typedef int32_t kesto_result;

#define KESTO_S_OK ((kesto_result)0)
#define KESTO_S_FALSE ((kesto_result)1)
#define KESTO_E_NOTIMPL ((kesto_result)0x80004001u)
#define KESTO_E_FAIL ((kesto_result)0x80004005u)
#define KESTO_E_INVALIDARG ((kesto_result)0x80070057u)
#define KESTO_DISP_E_MEMBERNOTFOUND ((kesto_result)0x80020003u)
#define KESTO_DISP_E_TYPEMISMATCH ((kesto_result)0x80020005u)
#define KESTO_DISP_E_UNKNOWNNAME ((kesto_result)0x80020006u)
#define KESTO_DISP_E_EXCEPTION ((kesto_result)0x80020009u)
#define KESTO_DISP_E_BADPARAMCOUNT ((kesto_result)0x8002000Eu)
#define KESTO_E_WRONG_THREAD ((kesto_result)0x8001010Eu)

/* Kinds of value. */
#define KESTO_VT_EMPTY 0u
#define KESTO_VT_I4 3u     /* value.i4 */
#define KESTO_VT_R8 5u     /* value.r8 */
#define KESTO_VT_TEXT 8u   /* value.text */
#define KESTO_VT_OBJECT 9u /* value.object (may be null) */
#define KESTO_VT_ERROR 10u /* value.i4: an error code; 0x80020004 marks an omitted argument */
#define KESTO_VT_BOOL 11u  /* value.boolean: -1 true, 0 false */
#define KESTO_VT_BYTES 0x2011u /* value.bytes */
#define KESTO_VT_DOUBLES 0x2005u /* value.doubles: an array of doubles (an element's frame values) */
/* Or'ed with KESTO_VT_I4, KESTO_VT_BOOL, KESTO_VT_R8 or KESTO_VT_VARIANT: an out-argument that points
 * at the caller's storage. */
#define KESTO_VT_BYREF 0x4000u
#define KESTO_VT_VARIANT 12u /* only with KESTO_VT_BYREF: value.variant_ref */

/* Invoke kinds. */
#define KESTO_INVOKE_METHOD 1u
#define KESTO_INVOKE_GET 2u
#define KESTO_INVOKE_PUT 4u

typedef struct kesto_dispatch kesto_dispatch;

typedef struct kesto_text {
  char* data; /* not zero-terminated necessarily */
  uint32_t length;
} kesto_text;

typedef struct kesto_bytes {
  uint8_t* data;
  uint32_t length;
} kesto_bytes;

typedef struct kesto_doubles {
  double* data;
  uint32_t length;
} kesto_doubles;

typedef struct kesto_variant {
  uint16_t type;
  uint16_t reserved[3];
  union {
    int32_t i4;
    double r8;
    int16_t boolean;
    kesto_text text;
    kesto_bytes bytes;
    kesto_doubles doubles;
    kesto_dispatch* object;
    int32_t* i4_ref;
    int16_t* boolean_ref;
    double* r8_ref;
    struct kesto_variant* variant_ref;
  } value;
} kesto_variant;

/* What a failing member leaves for its caller when invoke answers KESTO_DISP_E_EXCEPTION. */
typedef struct kesto_exception {
  uint16_t code;
  uint16_t reserved;
  uint32_t help_context;
  kesto_text source;
  kesto_text description;
} kesto_exception;

typedef struct kesto_dispatch_vtbl {
  uint32_t (*add_ref)(kesto_dispatch* self);
  uint32_t (*release)(kesto_dispatch* self);
  /* The member id of a name, without regard to case; KESTO_DISP_E_UNKNOWNNAME when there is none. */
  kesto_result (*get_id)(kesto_dispatch* self, const char* name, uint32_t name_length, int32_t* id);
  /* Calls member id. result and exception may be null. */
  kesto_result (*invoke)(kesto_dispatch* self, int32_t id, uint16_t kind, const kesto_variant* args,
                         uint32_t arg_count, kesto_variant* result, kesto_exception* exception);
} kesto_dispatch_vtbl;

struct kesto_dispatch {
  const kesto_dispatch_vtbl* vtbl;
};

/* The program's side, handed to kesto_plugin_module; valid until the program exits. */
typedef struct kesto_host_abi {
  uint32_t version; /* KESTO_PLUGIN_ABI_VERSION of the program */
  uint32_t size;    /* sizeof(kesto_host_abi) */
  const char* program_name;
} kesto_host_abi;

typedef struct kesto_plugin_class {
  const char* prog_id;           /* the plug-in's key, e.g. "Vendor.Product.1" */
  const char* display_name;      /* may be null: no display name */
  const char* const* method_names; /* null-terminated; must hold "OnInitialize" */
  /* A new object holding one reference for the program; null when it cannot be made. */
  kesto_dispatch* (*create)(const kesto_host_abi* host);
} kesto_plugin_class;

typedef struct kesto_module_table {
  uint32_t abi_version; /* the KESTO_PLUGIN_ABI_VERSION the module was built for */
  uint32_t class_count;
  const kesto_plugin_class* classes;
} kesto_module_table;

/* The entry point every plug-in exports. Null refuses to load. */
typedef const kesto_module_table* (*kesto_plugin_module_fn)(const kesto_host_abi* host);

/* Window controls: a module may also offer controls that the program hosts in windows of their own inside
 * its workspace. It then exports a second function, kesto_plugin_controls, answering a table of control
 * classes; a module without it offers none. A control is a Qt 6 widget built against the program's own Qt
 * (the module links the same shared Qt libraries) together with the control's dispatch object. */
#define KESTO_CONTROL_ENTRY "kesto_plugin_controls"

typedef struct kesto_control {
  void* widget;             /* a QWidget*, made as a child of the parent the program gave; the program owns it */
  kesto_dispatch* dispatch; /* the control's dispatch object, one reference for the program; may be null */
} kesto_control;

typedef struct kesto_control_class {
  const char* prog_id; /* the control's ProgID, e.g. "Vendor.Panel.1" */
  /* Makes one control under the parent widget (a QWidget*); KESTO_S_OK with *out filled, or a failure. */
  kesto_result (*create)(const kesto_host_abi* host, void* parent, kesto_control* out);
} kesto_control_class;

typedef struct kesto_control_table {
  uint32_t abi_version; /* KESTO_PLUGIN_ABI_VERSION */
  uint32_t class_count;
  const kesto_control_class* classes;
} kesto_control_table;

typedef const kesto_control_table* (*kesto_plugin_controls_fn)(const kesto_host_abi* host);

/* Frees what a value owns (a received text, byte array or object reference) and empties it. */
static inline void kesto_variant_clear(kesto_variant* v) {
  if (v == 0) return;
  if (v->type == KESTO_VT_TEXT) free(v->value.text.data);
  else if (v->type == KESTO_VT_BYTES) free(v->value.bytes.data);
  else if (v->type == KESTO_VT_DOUBLES) free(v->value.doubles.data);
  else if (v->type == KESTO_VT_OBJECT && v->value.object != 0) v->value.object->vtbl->release(v->value.object);
  v->type = KESTO_VT_EMPTY;
  v->value.r8 = 0;
}

/* Frees the texts of an exception record. */
static inline void kesto_exception_clear(kesto_exception* e) {
  if (e == 0) return;
  free(e->source.data);
  free(e->description.data);
  e->source.data = 0;
  e->source.length = 0;
  e->description.data = 0;
  e->description.length = 0;
}

#ifdef __cplusplus
}
#endif

#endif /* KESTO_PLUGIN_ABI_H */
