/*
 * The grammar: 176 rules as one X-macro list, from which the parser's three
 * constant tables and the rule numbers are derived at compile time.
 *
 * Invariants: rule numbers follow the list order (rules 0..58 are the node
 * kinds the compiler dispatches on); every rule's arguments sit together in
 * one combined table, in rule order; a rule's act byte is its kind (OR, AND,
 * LIST) in bits 4-5, its argument count or list form in bits 0-3, and the
 * PASS_THROUGH (0x40) and EXTRA_BLANK (0x80) flags.  `const_object` is never
 * parsed and has act byte 0.
 *
 * X(name, act, args...) with act one of AND, OR, ONE_OR_MORE, LIST,
 * LIST_WITH_END or NONE, optionally |PT (pass-through) |EB (extra blank);
 * args are tok(KIND), rule(name) or opt(name).
 */
#pragma once

#include <cstdint>

/* Holds the language's grammar as data and turns it into numbers, one per rule. A user of the list
   passes a macro as X, and each entry expands to what that macro makes of the rule's name, act and
   arguments. Here the enum takes just the names, and three assertions pin its size and two
   positions. Operator precedence lies in the chain from test down to atom: arith_expr is a list of
   term, so in 1+2*3 the part 2*3 is a single item. Repetition is written as LIST or ONE_OR_MORE,
   so no rule has to begin with itself. */
#define QX_GRAMMAR_RULES(X) \
    X(file_input, AND|PT, opt(file_input_2)) \
    X(file_input_2, ONE_OR_MORE, rule(file_input_3)) \
    X(decorated, AND|PT, rule(decorators), rule(decorated_body)) \
    X(funcdef, AND|EB, tok(KW_DEF), tok(NAME), tok(DEL_PAREN_OPEN), opt(typedargslist), tok(DEL_PAREN_CLOSE), opt(funcdefrettype), tok(DEL_COLON), rule(suite)) \
    X(simple_stmt_2, LIST_WITH_END, rule(small_stmt), tok(DEL_SEMICOLON)) \
    X(expr_stmt, AND, rule(testlist_star_expr), opt(expr_stmt_2)) \
    X(testlist_star_expr, LIST_WITH_END, rule(testlist_star_expr_2), tok(DEL_COMMA)) \
    X(del_stmt, AND, tok(KW_DEL), rule(exprlist)) \
    X(pass_stmt, AND, tok(KW_PASS)) \
    X(break_stmt, AND, tok(KW_BREAK)) \
    X(continue_stmt, AND, tok(KW_CONTINUE)) \
    X(return_stmt, AND, tok(KW_RETURN), opt(testlist)) \
    X(yield_stmt, AND, rule(yield_expr)) \
    X(raise_stmt, AND, tok(KW_RAISE), opt(raise_stmt_arg)) \
    X(import_name, AND, tok(KW_IMPORT), rule(dotted_as_names)) \
    X(import_from, AND, tok(KW_FROM), rule(import_from_2), tok(KW_IMPORT), rule(import_from_3)) \
    X(global_stmt, AND, tok(KW_GLOBAL), rule(name_list)) \
    X(nonlocal_stmt, AND, tok(KW_NONLOCAL), rule(name_list)) \
    X(assert_stmt, AND, tok(KW_ASSERT), rule(test), opt(assert_stmt_extra)) \
    X(async_stmt, AND, tok(KW_ASYNC), rule(async_stmt_2)) \
    X(if_stmt, AND, tok(KW_IF), rule(namedexpr_test), tok(DEL_COLON), rule(suite), opt(if_stmt_elif_list), opt(else_stmt)) \
    X(while_stmt, AND, tok(KW_WHILE), rule(namedexpr_test), tok(DEL_COLON), rule(suite), opt(else_stmt)) \
    X(for_stmt, AND, tok(KW_FOR), rule(exprlist), tok(KW_IN), rule(testlist), tok(DEL_COLON), rule(suite), opt(else_stmt)) \
    X(try_stmt, AND, tok(KW_TRY), tok(DEL_COLON), rule(suite), rule(try_stmt_2)) \
    X(with_stmt, AND, tok(KW_WITH), rule(with_stmt_list), tok(DEL_COLON), rule(suite)) \
    X(suite_block_stmts, ONE_OR_MORE, rule(stmt)) \
    X(namedexpr_test, AND|PT, rule(test), opt(namedexpr_test_2)) \
    X(test_if_expr, AND|PT, rule(or_test), opt(test_if_else)) \
    X(lambdef, AND|EB, tok(KW_LAMBDA), opt(varargslist), tok(DEL_COLON), rule(test)) \
    X(lambdef_nocond, AND|EB, tok(KW_LAMBDA), opt(varargslist), tok(DEL_COLON), rule(test_nocond)) \
    X(or_test, LIST, rule(and_test), tok(KW_OR)) \
    X(and_test, LIST, rule(not_test), tok(KW_AND)) \
    X(not_test_2, AND, tok(KW_NOT), rule(not_test)) \
    X(comparison, LIST, rule(expr), rule(comp_op)) \
    X(star_expr, AND, tok(OP_STAR), rule(expr)) \
    X(expr, LIST, rule(xor_expr), tok(OP_PIPE)) \
    X(xor_expr, LIST, rule(and_expr), tok(OP_CARET)) \
    X(and_expr, LIST, rule(shift_expr), tok(OP_AMPERSAND)) \
    X(shift_expr, LIST, rule(arith_expr), rule(shift_op)) \
    X(arith_expr, LIST, rule(term), rule(arith_op)) \
    X(term, LIST, rule(factor), rule(term_op)) \
    X(factor_2, AND|PT, rule(factor_op), rule(factor)) \
    X(power, AND|PT, rule(atom_expr), opt(power_dbl_star)) \
    X(atom_expr_await, AND, tok(KW_AWAIT), rule(atom), opt(atom_expr_trailers)) \
    X(atom_expr_normal, AND|PT, rule(atom), opt(atom_expr_trailers)) \
    X(atom_paren, AND, tok(DEL_PAREN_OPEN), opt(atom_2b), tok(DEL_PAREN_CLOSE)) \
    X(atom_bracket, AND, tok(DEL_BRACKET_OPEN), opt(testlist_comp), tok(DEL_BRACKET_CLOSE)) \
    X(atom_brace, AND, tok(DEL_BRACE_OPEN), opt(dictorsetmaker), tok(DEL_BRACE_CLOSE)) \
    X(trailer_paren, AND, tok(DEL_PAREN_OPEN), opt(arglist), tok(DEL_PAREN_CLOSE)) \
    X(trailer_bracket, AND, tok(DEL_BRACKET_OPEN), rule(subscriptlist), tok(DEL_BRACKET_CLOSE)) \
    X(trailer_period, AND, tok(DEL_PERIOD), tok(NAME)) \
    X(subscriptlist, LIST_WITH_END, rule(subscript), tok(DEL_COMMA)) \
    X(subscript_2, AND|PT, rule(test), opt(subscript_3)) \
    X(subscript_3, AND, tok(DEL_COLON), opt(subscript_3b)) \
    X(testlist, LIST_WITH_END, rule(test), tok(DEL_COMMA)) \
    X(dictorsetmaker_item, AND|PT, rule(test), opt(generic_colon_test)) \
    X(classdef, AND|EB, tok(KW_CLASS), tok(NAME), opt(classdef_2), tok(DEL_COLON), rule(suite)) \
    X(yield_expr, AND, tok(KW_YIELD), opt(yield_arg)) \
    X(const_object, NONE) \
    X(generic_colon_test, AND|PT, tok(DEL_COLON), rule(test)) \
    X(generic_equal_test, AND|PT, tok(DEL_EQUAL), rule(test)) \
    X(single_input, OR, tok(NEWLINE), rule(simple_stmt), rule(compound_stmt)) \
    X(file_input_3, OR, tok(NEWLINE), rule(stmt)) \
    X(eval_input, AND|PT, rule(testlist), opt(eval_input_2)) \
    X(eval_input_2, AND, tok(NEWLINE)) \
    X(decorator, AND, tok(OP_AT), rule(dotted_name), opt(trailer_paren), tok(NEWLINE)) \
    X(decorators, ONE_OR_MORE, rule(decorator)) \
    X(decorated_body, OR, rule(classdef), rule(funcdef), rule(async_funcdef)) \
    X(async_funcdef, AND, tok(KW_ASYNC), rule(funcdef)) \
    X(funcdefrettype, AND|PT, tok(DEL_MINUS_MORE), rule(test)) \
    X(typedargslist, LIST_WITH_END, rule(typedargslist_item), tok(DEL_COMMA)) \
    X(typedargslist_item, OR, rule(typedargslist_name), rule(typedargslist_star), rule(typedargslist_dbl_star)) \
    X(typedargslist_name, AND|PT, tok(NAME), opt(generic_colon_test), opt(generic_equal_test)) \
    X(typedargslist_star, AND, tok(OP_STAR), opt(tfpdef)) \
    X(typedargslist_dbl_star, AND, tok(OP_DBL_STAR), tok(NAME), opt(generic_colon_test)) \
    X(tfpdef, AND, tok(NAME), opt(generic_colon_test)) \
    X(varargslist, LIST_WITH_END, rule(varargslist_item), tok(DEL_COMMA)) \
    X(varargslist_item, OR, rule(varargslist_name), rule(varargslist_star), rule(varargslist_dbl_star)) \
    X(varargslist_name, AND|PT, tok(NAME), opt(generic_equal_test)) \
    X(varargslist_star, AND, tok(OP_STAR), opt(vfpdef)) \
    X(varargslist_dbl_star, AND, tok(OP_DBL_STAR), tok(NAME)) \
    X(vfpdef, AND|PT, tok(NAME)) \
    X(stmt, OR, rule(compound_stmt), rule(simple_stmt)) \
    X(simple_stmt, AND|PT, rule(simple_stmt_2), tok(NEWLINE)) \
    X(small_stmt, OR, rule(del_stmt), rule(pass_stmt), rule(flow_stmt), rule(import_stmt), rule(global_stmt), rule(nonlocal_stmt), rule(assert_stmt), rule(expr_stmt)) \
    X(expr_stmt_2, OR, rule(annassign), rule(expr_stmt_augassign), rule(expr_stmt_assign_list)) \
    X(expr_stmt_augassign, AND|PT, rule(augassign), rule(expr_stmt_6)) \
    X(expr_stmt_assign_list, ONE_OR_MORE, rule(expr_stmt_assign)) \
    X(expr_stmt_assign, AND|PT, tok(DEL_EQUAL), rule(expr_stmt_6)) \
    X(expr_stmt_6, OR, rule(yield_expr), rule(testlist_star_expr)) \
    X(testlist_star_expr_2, OR, rule(star_expr), rule(test)) \
    X(annassign, AND, tok(DEL_COLON), rule(test), opt(expr_stmt_assign)) \
    X(augassign, OR, tok(DEL_PLUS_EQUAL), tok(DEL_MINUS_EQUAL), tok(DEL_STAR_EQUAL), tok(DEL_AT_EQUAL), tok(DEL_SLASH_EQUAL), tok(DEL_PERCENT_EQUAL), tok(DEL_AMPERSAND_EQUAL), tok(DEL_PIPE_EQUAL), tok(DEL_CARET_EQUAL), tok(DEL_DBL_LESS_EQUAL), tok(DEL_DBL_MORE_EQUAL), tok(DEL_DBL_STAR_EQUAL), tok(DEL_DBL_SLASH_EQUAL)) \
    X(flow_stmt, OR, rule(break_stmt), rule(continue_stmt), rule(return_stmt), rule(raise_stmt), rule(yield_stmt)) \
    X(raise_stmt_arg, AND|PT, rule(test), opt(raise_stmt_from)) \
    X(raise_stmt_from, AND|PT, tok(KW_FROM), rule(test)) \
    X(import_stmt, OR, rule(import_name), rule(import_from)) \
    X(import_from_2, OR, rule(dotted_name), rule(import_from_2b)) \
    X(import_from_2b, AND|PT, rule(one_or_more_period_or_ellipsis), opt(dotted_name)) \
    X(import_from_3, OR, tok(OP_STAR), rule(import_as_names_paren), rule(import_as_names)) \
    X(import_as_names_paren, AND|PT, tok(DEL_PAREN_OPEN), rule(import_as_names), tok(DEL_PAREN_CLOSE)) \
    X(one_or_more_period_or_ellipsis, ONE_OR_MORE, rule(period_or_ellipsis)) \
    X(period_or_ellipsis, OR, tok(DEL_PERIOD), tok(ELLIPSIS)) \
    X(import_as_name, AND, tok(NAME), opt(as_name)) \
    X(dotted_as_name, AND|PT, rule(dotted_name), opt(as_name)) \
    X(as_name, AND|PT, tok(KW_AS), tok(NAME)) \
    X(import_as_names, LIST_WITH_END, rule(import_as_name), tok(DEL_COMMA)) \
    X(dotted_as_names, LIST, rule(dotted_as_name), tok(DEL_COMMA)) \
    X(dotted_name, LIST, tok(NAME), tok(DEL_PERIOD)) \
    X(name_list, LIST, tok(NAME), tok(DEL_COMMA)) \
    X(assert_stmt_extra, AND|PT, tok(DEL_COMMA), rule(test)) \
    X(compound_stmt, OR, rule(if_stmt), rule(while_stmt), rule(for_stmt), rule(try_stmt), rule(with_stmt), rule(funcdef), rule(classdef), rule(decorated), rule(async_stmt)) \
    X(async_stmt_2, OR, rule(funcdef), rule(with_stmt), rule(for_stmt)) \
    X(if_stmt_elif_list, ONE_OR_MORE, rule(if_stmt_elif)) \
    X(if_stmt_elif, AND, tok(KW_ELIF), rule(namedexpr_test), tok(DEL_COLON), rule(suite)) \
    X(try_stmt_2, OR, rule(try_stmt_except_and_more), rule(try_stmt_finally)) \
    X(try_stmt_except_and_more, AND|PT, rule(try_stmt_except_list), opt(else_stmt), opt(try_stmt_finally)) \
    X(try_stmt_except, AND, tok(KW_EXCEPT), opt(try_stmt_as_name), tok(DEL_COLON), rule(suite)) \
    X(try_stmt_as_name, AND|PT, rule(test), opt(as_name)) \
    X(try_stmt_except_list, ONE_OR_MORE, rule(try_stmt_except)) \
    X(try_stmt_finally, AND, tok(KW_FINALLY), tok(DEL_COLON), rule(suite)) \
    X(else_stmt, AND|PT, tok(KW_ELSE), tok(DEL_COLON), rule(suite)) \
    X(with_stmt_list, LIST, rule(with_item), tok(DEL_COMMA)) \
    X(with_item, AND|PT, rule(test), opt(with_item_as)) \
    X(with_item_as, AND|PT, tok(KW_AS), rule(expr)) \
    X(suite, OR, rule(suite_block), rule(simple_stmt)) \
    X(suite_block, AND|PT, tok(NEWLINE), tok(INDENT), rule(suite_block_stmts), tok(DEDENT)) \
    X(namedexpr_test_2, AND|PT, tok(OP_ASSIGN), rule(test)) \
    X(test, OR, rule(lambdef), rule(test_if_expr)) \
    X(test_if_else, AND, tok(KW_IF), rule(or_test), tok(KW_ELSE), rule(test)) \
    X(test_nocond, OR, rule(lambdef_nocond), rule(or_test)) \
    X(not_test, OR, rule(not_test_2), rule(comparison)) \
    X(comp_op, OR, tok(OP_LESS), tok(OP_MORE), tok(OP_DBL_EQUAL), tok(OP_LESS_EQUAL), tok(OP_MORE_EQUAL), tok(OP_NOT_EQUAL), tok(KW_IN), rule(comp_op_not_in), rule(comp_op_is)) \
    X(comp_op_not_in, AND, tok(KW_NOT), tok(KW_IN)) \
    X(comp_op_is, AND, tok(KW_IS), opt(comp_op_is_not)) \
    X(comp_op_is_not, AND, tok(KW_NOT)) \
    X(shift_op, OR, tok(OP_DBL_LESS), tok(OP_DBL_MORE)) \
    X(arith_op, OR, tok(OP_PLUS), tok(OP_MINUS)) \
    X(term_op, OR, tok(OP_STAR), tok(OP_AT), tok(OP_SLASH), tok(OP_PERCENT), tok(OP_DBL_SLASH)) \
    X(factor, OR, rule(factor_2), rule(power)) \
    X(factor_op, OR, tok(OP_PLUS), tok(OP_MINUS), tok(OP_TILDE)) \
    X(atom_expr, OR, rule(atom_expr_await), rule(atom_expr_normal)) \
    X(atom_expr_trailers, ONE_OR_MORE, rule(trailer)) \
    X(power_dbl_star, AND|PT, tok(OP_DBL_STAR), rule(factor)) \
    X(atom, OR, tok(NAME), tok(INTEGER), tok(FLOAT_OR_IMAG), tok(STRING), tok(BYTES), tok(ELLIPSIS), tok(KW_NONE), tok(KW_TRUE), tok(KW_FALSE), rule(atom_paren), rule(atom_bracket), rule(atom_brace)) \
    X(atom_2b, OR, rule(yield_expr), rule(testlist_comp)) \
    X(testlist_comp, AND|PT, rule(testlist_comp_2), opt(testlist_comp_3)) \
    X(testlist_comp_2, OR, rule(star_expr), rule(namedexpr_test)) \
    X(testlist_comp_3, OR, rule(comp_for), rule(testlist_comp_3b)) \
    X(testlist_comp_3b, AND|PT, tok(DEL_COMMA), opt(testlist_comp_3c)) \
    X(testlist_comp_3c, LIST_WITH_END, rule(testlist_comp_2), tok(DEL_COMMA)) \
    X(trailer, OR, rule(trailer_paren), rule(trailer_bracket), rule(trailer_period)) \
    X(subscript, OR, rule(subscript_3), rule(subscript_2)) \
    X(subscript_3b, OR, rule(subscript_3c), rule(subscript_3d)) \
    X(subscript_3c, AND, tok(DEL_COLON), opt(test)) \
    X(subscript_3d, AND|PT, rule(test), opt(sliceop)) \
    X(sliceop, AND, tok(DEL_COLON), opt(test)) \
    X(exprlist, LIST_WITH_END, rule(exprlist_2), tok(DEL_COMMA)) \
    X(exprlist_2, OR, rule(star_expr), rule(expr)) \
    X(dictorsetmaker, AND|PT, rule(dictorsetmaker_item), opt(dictorsetmaker_tail)) \
    X(dictorsetmaker_tail, OR, rule(comp_for), rule(dictorsetmaker_list)) \
    X(dictorsetmaker_list, AND, tok(DEL_COMMA), opt(dictorsetmaker_list2)) \
    X(dictorsetmaker_list2, LIST_WITH_END, rule(dictorsetmaker_item), tok(DEL_COMMA)) \
    X(classdef_2, AND|PT, tok(DEL_PAREN_OPEN), opt(arglist), tok(DEL_PAREN_CLOSE)) \
    X(arglist, LIST_WITH_END, rule(arglist_2), tok(DEL_COMMA)) \
    X(arglist_2, OR, rule(arglist_star), rule(arglist_dbl_star), rule(argument)) \
    X(arglist_star, AND, tok(OP_STAR), rule(test)) \
    X(arglist_dbl_star, AND, tok(OP_DBL_STAR), rule(test)) \
    X(argument, AND|PT, rule(test), opt(argument_2)) \
    X(argument_2, OR, rule(comp_for), rule(generic_equal_test), rule(argument_3)) \
    X(argument_3, AND, tok(OP_ASSIGN), rule(test)) \
    X(comp_iter, OR, rule(comp_for), rule(comp_if)) \
    X(comp_for, AND|EB, tok(KW_FOR), rule(exprlist), tok(KW_IN), rule(or_test), opt(comp_iter)) \
    X(comp_if, AND, tok(KW_IF), rule(test_nocond), opt(comp_iter)) \
    X(yield_arg, OR, rule(yield_arg_from), rule(testlist)) \
    X(yield_arg_from, AND, tok(KW_FROM), rule(test))

/* The values count up from zero with none given by hand, so an entry's place in the list is its
   number: file_input is 0, funcdef is 3, yield_expr is 57. Inserting, removing or moving an entry
   therefore renumbers the entries behind it. A helper rule that the compiler does not dispatch on
   belongs after const_object, where it leaves the node kinds' numbers alone. The one-byte type
   holds values up to 255; the largest here is RULE_NUMBER_OF at 176, so a rule number can be
   stored in a uint8_t without loss. */
enum qx_parse_rule_id_t : uint8_t {
/* Takes the name and lets the act and the arguments fall into the ellipsis, so AND, PT, tok and
   opt need no definition while the enum is built. An entry such as del_stmt becomes RULE_del_stmt
   and a comma. The prefix matters because an unscoped enum puts its names into the surrounding
   scope, where bare names such as test, expr or term would collide with ordinary identifiers in a
   file that includes this header. The comma after each name lets RULE_NUMBER_OF follow the last
   entry directly. */
#define QX_RULE_ENUM(name, ...) RULE_##name,
    /* Two limits hold for the entries expanded here. The act byte has four bits for the argument
       count, so an entry can have at most 15 arguments; the widest, augassign, has 13. And opt()
       stands in AND entries only, so a repetition that may be empty is made optional where it is
       used: file_input takes opt(file_input_2), which lets an empty program match. Nesting decides
       meaning too: factor_2 puts the sign outside power, so -2**2 is -(2**2), while power_dbl_star
       takes a factor, so 2**-1 is accepted. */
    QX_GRAMMAR_RULES(QX_RULE_ENUM)
#undef QX_RULE_ENUM
    RULE_NUMBER_OF,
};

/* RULE_NUMBER_OF stands behind the last entry, so it equals the number of entries, whose own
   numbers run from 0 to 175. Adding or dropping a rule stops the build here until the count is
   changed on purpose. After adding one rule the value is 177; the other two assertions change only
   if the new rule stands before the entry they name, const_object then becoming 59 and
   yield_arg_from 176. */
static_assert(RULE_NUMBER_OF == 176);
/* const_object closes the block of node kinds: 58 entries stand before it, numbered 0 to 57, and
   117 after it, numbered 59 to 175. It is the one entry with NONE and no arguments, and no other
   entry refers to it. Inserting or removing a rule in the first block moves it off 58 and stops
   the build. Swapping two entries inside the block leaves it at 58, so such a reorder has to be
   compared by hand with the code that uses the numbers. */
static_assert(RULE_const_object == 58);
/* Together with the other two assertions this shows where the list changed. A rule appended at the
   very end breaks the count alone; one inserted between const_object and yield_arg_from breaks the
   count and this line; one inserted before const_object breaks all three. If one rule is added in
   the first block and another removed from the second, the count stays 176 and this number stays
   175, but const_object moves to 59. */
static_assert(RULE_yield_arg_from == 175);
