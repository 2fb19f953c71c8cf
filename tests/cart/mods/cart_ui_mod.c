/* A mod that builds UI from guest code: on the first call of compute_sub_edges it makes a context
 * holding a label, a slider (whose last three arguments go on the stack) and a text input, styles
 * them, reads the values back into its watch words and removes the label again. Any misuse of the
 * interface would end the program, so a run that reaches the last word used every call as meant. */
#include <stdint.h>

uint32_t vorezadi_create_context(void);
void vorezadi_open_context(uint32_t context);
void vorezadi_close_context(uint32_t context);
uint32_t vorezadi_create_label(uint32_t context, uint32_t parent, const char* text, uint32_t style);
uint32_t vorezadi_create_slider(uint32_t context, uint32_t parent, uint32_t type, float minimum, float maximum,
                                float step, float initial);
uint32_t vorezadi_create_textinput(uint32_t context, uint32_t parent);
void vorezadi_set_width(uint32_t target, float width, uint32_t unit);
void vorezadi_set_opacity(uint32_t target, float opacity);
void vorezadi_set_color(uint32_t target, const uint8_t* rgba);
uint32_t vorezadi_get_input_value_u32(uint32_t element);
float vorezadi_get_input_value_float(uint32_t element);
void vorezadi_set_input_value_u32(uint32_t element, uint32_t value);
void vorezadi_set_input_text(uint32_t element, const char* text);
uint32_t vorezadi_get_input_text(uint32_t element);
void vorezadi_destroy_element(uint32_t parent, uint32_t child);
void recomp_free(uint32_t address);

#define ROOT 0xFFFFFFFEu
#define UNIT_PERCENT 2u
#define SLIDER_DECIMAL 0u
#define LABEL_NORMAL 1u

/* Written in order: the hook's calls, the context, label, slider and input handles, the slider's
 * value as a whole number and as float bits, then after setting it to 3 as float bits, the first
 * four bytes of the input's text copy, and last a mark that every call returned. */
__attribute__((section(".ui_watch"))) volatile uint32_t cart_ui_watch[10];

static const uint8_t half_red[4] = {0xFF, 0x00, 0x00, 0x80};

static uint32_t float_bits(float value) {
    union {
        float f;
        uint32_t u;
    } bits;
    bits.f = value;
    return bits.u;
}

static void build_ui(void) {
    const uint32_t context = vorezadi_create_context();
    cart_ui_watch[1] = context;
    vorezadi_open_context(context);
    const uint32_t label = vorezadi_create_label(context, ROOT, "Cartridge UI", LABEL_NORMAL);
    const uint32_t slider = vorezadi_create_slider(context, ROOT, SLIDER_DECIMAL, 0.0f, 10.0f, 0.5f, 7.5f);
    const uint32_t input = vorezadi_create_textinput(context, ROOT);
    cart_ui_watch[2] = label;
    cart_ui_watch[3] = slider;
    cart_ui_watch[4] = input;
    vorezadi_set_width(slider, 50.0f, UNIT_PERCENT);
    vorezadi_set_opacity(label, 0.25f);
    vorezadi_set_color(label, half_red);
    cart_ui_watch[5] = vorezadi_get_input_value_u32(slider);
    cart_ui_watch[6] = float_bits(vorezadi_get_input_value_float(slider));
    vorezadi_set_input_value_u32(slider, 3);
    cart_ui_watch[7] = float_bits(vorezadi_get_input_value_float(slider));
    vorezadi_set_input_text(input, "stars");
    const uint32_t copy = vorezadi_get_input_text(input);
    cart_ui_watch[8] = copy == 0 ? 0 : *(const volatile uint32_t*)copy;
    if (copy != 0) recomp_free(copy);
    vorezadi_destroy_element(ROOT, label);
    vorezadi_close_context(context);
    cart_ui_watch[9] = 0x600D0001u;
}

/* The store after the call keeps it from being a tail call (which the live recompiler refuses). */
void cart_ui_on_sub(void) {
    if (cart_ui_watch[0] == 0) build_ui();
    cart_ui_watch[0]++;
}
