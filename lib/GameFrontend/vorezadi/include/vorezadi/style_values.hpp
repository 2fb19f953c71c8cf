#pragma once

// The typed values of the style setters. Each keyword enumeration lists its values in its own order;
// the style maps them onto the engine's keyword lists. Values outside an enumeration's range are
// accepted and handled by the setter (a fixed keyword, or nothing written).

#include <cstdint>

namespace vorezadi {

// Length units of the setters; any other value writes the number without a unit.
enum class Unit : int { Px = 0, Dp = 1, Percent = 2 };

enum class Display : int {
    None,
    Block,
    Inline,
    InlineBlock,
    FlowRoot,
    Flex,
    InlineFlex,
    Table,
    InlineTable,
    TableRow,
    TableRowGroup,
    TableColumn,
    TableColumnGroup,
    TableCell,
};

enum class Position : int { Absolute, Relative };
enum class Overflow : int { Visible, Hidden, Auto, Scroll };
enum class FlexDirection : int { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : int { NoWrap, Wrap, WrapReverse };
enum class AlignItems : int { FlexStart, FlexEnd, Center, Baseline, Stretch };
enum class JustifyContent : int { FlexStart, FlexEnd, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class TextAlign : int { Left, Right, Center, Justify };
enum class WhiteSpace : int { Normal, Pre, NoWrap, PreWrap, PreLine };
enum class TextTransform : int { None, Capitalize, Uppercase, Lowercase };
enum class Visibility : int { Visible, Hidden };
enum class PointerEvents : int { None, Auto };
enum class FontStyle : int { Normal, Italic };
enum class Drag : int { None, Drag, DragDrop, Block, Clone };
enum class TabIndex : int { None, Auto };
// Written as a string: the engine's default cursor (the empty name) or "pointer".
enum class Cursor : int { None, Pointer };
// Selects the property "nav-up", "nav-right", "nav-down" or "nav-left".
enum class NavDirection : int { Up, Right, Down, Left };

} // namespace vorezadi
