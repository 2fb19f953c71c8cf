// Registration of the UI interface as base exports, in its fixed order. A name whose call is not
// built yet is bound to a function that ends the program naming it, so a mod importing it loads
// and fails clearly at its first call.

#include "built_exports.hpp"
#include "callbacks.hpp"
#include "guest_call.hpp"

#include <vorezadi/ui_api.hpp>

#include <recomp/base_exports.hpp>

#include <string>
#include <utility>

namespace vorezadi {

const std::array<std::string_view, ui_export_count> ui_export_names{
    "vorezadi_create_context",
    "vorezadi_open_context",
    "vorezadi_close_context",
    "vorezadi_context_root",
    "vorezadi_show_context",
    "vorezadi_hide_context",
    "vorezadi_set_context_captures_input",
    "vorezadi_set_context_captures_mouse",
    "vorezadi_create_style",
    "vorezadi_create_element",
    "vorezadi_destroy_element",
    "vorezadi_create_button",
    "vorezadi_create_label",
    "vorezadi_create_textinput",
    "vorezadi_create_passwordinput",
    "vorezadi_create_labelradio",
    "vorezadi_create_slider",
    "vorezadi_set_visibility",
    "vorezadi_set_position",
    "vorezadi_set_left",
    "vorezadi_set_top",
    "vorezadi_set_right",
    "vorezadi_set_bottom",
    "vorezadi_set_width",
    "vorezadi_set_width_auto",
    "vorezadi_set_height",
    "vorezadi_set_height_auto",
    "vorezadi_set_min_width",
    "vorezadi_set_min_height",
    "vorezadi_set_max_width",
    "vorezadi_set_max_height",
    "vorezadi_set_padding",
    "vorezadi_set_padding_left",
    "vorezadi_set_padding_top",
    "vorezadi_set_padding_right",
    "vorezadi_set_padding_bottom",
    "vorezadi_set_margin",
    "vorezadi_set_margin_left",
    "vorezadi_set_margin_top",
    "vorezadi_set_margin_right",
    "vorezadi_set_margin_bottom",
    "vorezadi_set_margin_auto",
    "vorezadi_set_margin_left_auto",
    "vorezadi_set_margin_top_auto",
    "vorezadi_set_margin_right_auto",
    "vorezadi_set_margin_bottom_auto",
    "vorezadi_set_border_width",
    "vorezadi_set_border_left_width",
    "vorezadi_set_border_top_width",
    "vorezadi_set_border_right_width",
    "vorezadi_set_border_bottom_width",
    "vorezadi_set_border_radius",
    "vorezadi_set_border_top_left_radius",
    "vorezadi_set_border_top_right_radius",
    "vorezadi_set_border_bottom_left_radius",
    "vorezadi_set_border_bottom_right_radius",
    "vorezadi_set_background_color",
    "vorezadi_set_border_color",
    "vorezadi_set_border_left_color",
    "vorezadi_set_border_top_color",
    "vorezadi_set_border_right_color",
    "vorezadi_set_border_bottom_color",
    "vorezadi_set_color",
    "vorezadi_set_cursor",
    "vorezadi_set_opacity",
    "vorezadi_set_display",
    "vorezadi_set_justify_content",
    "vorezadi_set_flex_grow",
    "vorezadi_set_flex_shrink",
    "vorezadi_set_flex_basis_auto",
    "vorezadi_set_flex_basis",
    "vorezadi_set_flex_direction",
    "vorezadi_set_align_items",
    "vorezadi_set_overflow",
    "vorezadi_set_overflow_x",
    "vorezadi_set_overflow_y",
    "vorezadi_set_text",
    "vorezadi_set_font_size",
    "vorezadi_set_letter_spacing",
    "vorezadi_set_line_height",
    "vorezadi_set_font_style",
    "vorezadi_set_font_weight",
    "vorezadi_set_text_align",
    "vorezadi_set_gap",
    "vorezadi_set_row_gap",
    "vorezadi_set_column_gap",
    "vorezadi_set_drag",
    "vorezadi_set_tab_index",
    "vorezadi_get_input_value_u32",
    "vorezadi_get_input_value_float",
    "vorezadi_get_input_text",
    "vorezadi_set_input_value_u32",
    "vorezadi_set_input_value_float",
    "vorezadi_set_input_text",
    "vorezadi_set_nav_auto",
    "vorezadi_set_nav_none",
    "vorezadi_set_nav",
    "vorezadi_register_callback",};

const std::array<std::string_view, ui_image_export_count> ui_image_export_names{
    "vorezadi_create_texture_rgba32",
    "vorezadi_create_texture_image_bytes",
    "vorezadi_destroy_texture",
    "vorezadi_create_imageview",
    "vorezadi_set_imageview_texture",};

namespace {

using mod_api::BuiltExport;

constexpr BuiltExport built_exports[] = {
    {"vorezadi_create_context", vorezadi_create_context},
    {"vorezadi_open_context", vorezadi_open_context},
    {"vorezadi_close_context", vorezadi_close_context},
    {"vorezadi_context_root", vorezadi_context_root},
    {"vorezadi_show_context", vorezadi_show_context},
    {"vorezadi_hide_context", vorezadi_hide_context},
    {"vorezadi_set_context_captures_input", vorezadi_set_context_captures_input},
    {"vorezadi_set_context_captures_mouse", vorezadi_set_context_captures_mouse},
    {"vorezadi_create_style", vorezadi_create_style},
    {"vorezadi_create_element", vorezadi_create_element},
    {"vorezadi_create_button", vorezadi_create_button},
    {"vorezadi_create_label", vorezadi_create_label},
    {"vorezadi_create_textinput", vorezadi_create_textinput},
    {"vorezadi_create_passwordinput", vorezadi_create_passwordinput},
    {"vorezadi_create_labelradio", vorezadi_create_labelradio},
    {"vorezadi_create_slider", vorezadi_create_slider},
    {"vorezadi_destroy_element", vorezadi_destroy_element},
    {"vorezadi_set_text", vorezadi_set_text},
    {"vorezadi_get_input_value_u32", vorezadi_get_input_value_u32},
    {"vorezadi_get_input_value_float", vorezadi_get_input_value_float},
    {"vorezadi_get_input_text", vorezadi_get_input_text},
    {"vorezadi_set_input_value_u32", vorezadi_set_input_value_u32},
    {"vorezadi_set_input_value_float", vorezadi_set_input_value_float},
    {"vorezadi_set_input_text", vorezadi_set_input_text},
    {"vorezadi_set_nav_auto", vorezadi_set_nav_auto},
    {"vorezadi_set_nav_none", vorezadi_set_nav_none},
    {"vorezadi_set_nav", vorezadi_set_nav},
    {"vorezadi_register_callback", vorezadi_register_callback},
    {"vorezadi_create_texture_rgba32", vorezadi_create_texture_rgba32},
    {"vorezadi_create_texture_image_bytes", vorezadi_create_texture_image_bytes},
    {"vorezadi_destroy_texture", vorezadi_destroy_texture},
    {"vorezadi_create_imageview", vorezadi_create_imageview},
    {"vorezadi_set_imageview_texture", vorezadi_set_imageview_texture},
};

template <bool Image, std::size_t I>
void unavailable_export(uint8_t*, recomp_context*) {
    const std::string_view name = Image ? ui_image_export_names[I] : ui_export_names[I];
    mod_api::fatal_misuse(name.data(), Image ? mod_api::ui_api_images_file : mod_api::ui_api_file,
                          std::string(name) + " is not available in this version");
}

template <bool Image, std::size_t... I>
constexpr std::array<recomp_func_t*, sizeof...(I)> unavailable_exports(std::index_sequence<I...>) {
    return {&unavailable_export<Image, I>...};
}

constexpr auto unavailable_ui_exports = unavailable_exports<false>(std::make_index_sequence<ui_export_count>());
constexpr auto unavailable_image_exports =
    unavailable_exports<true>(std::make_index_sequence<ui_image_export_count>());

recomp_func_t* built_or(std::string_view name, recomp_func_t* unavailable) {
    for (std::span<const BuiltExport> table : {std::span<const BuiltExport>(built_exports), mod_api::style_setter_exports()}) {
        for (const BuiltExport& built : table) {
            if (built.name == name) {
                return built.function;
            }
        }
    }
    return unavailable;
}

} // namespace

void register_ui_exports(const RegisterExport& register_export) {
    for (std::size_t i = 0; i < ui_export_count; ++i) {
        register_export(std::string(ui_export_names[i]), built_or(ui_export_names[i], unavailable_ui_exports[i]));
    }
    register_ui_image_exports(register_export);
}

void register_ui_image_exports(const RegisterExport& register_export) {
    for (std::size_t i = 0; i < ui_image_export_count; ++i) {
        register_export(std::string(ui_image_export_names[i]),
                        built_or(ui_image_export_names[i], unavailable_image_exports[i]));
    }
}

void register_ui_exports() { register_ui_exports(recomp::overlays::register_base_export); }

void register_ui_image_exports() { register_ui_image_exports(recomp::overlays::register_base_export); }

void queue_mod_ui_callback(ResourceId element, const Event& event, const UICallback& callback) {
    mod_api::enqueue_ui_callback(element, event, callback);
}

} // namespace vorezadi
