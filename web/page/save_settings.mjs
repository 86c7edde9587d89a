// The Save part's settings and name on tape, as zx81save's arguments: the
// six settings of the Advanced fold (each bounded at its field, which says
// why a value is refused) and the name typed, which passes -fNAME.

import { $ } from './dom.mjs';

// The name zx81save takes from a bare file name when -f gives none: the
// text after the last of the first '\', ':' and '/', up to its first '.'.
// It only fills the name field; the program derives its own.
export function derived_name(file_name) {
    let start = 0;
    for (const separator of ['\\', ':', '/']) {
        const found = file_name.indexOf(separator);
        if (found >= 0 && found + 1 > start)
            start = found + 1;
    }
    return file_name.slice(start).split('.')[0].toUpperCase();
}

// The name the chosen program goes on tape with, as the page says it: the
// one typed, in capitals, or the one its file's name gives.
export function name_on_tape(save) {
    const typed = save.name_input.value;
    return save.name_typed && typed ? typed.toUpperCase() : derived_name(save.file.name);
}

// The settings as zx81save's arguments: those that differ from their
// default, as typed less the blanks around them.
export function setting_options(save) {
    const list = [];
    for (const input of save.settings) {
        const value = input.value.trim();
        if (value !== input.dataset.default)
            list.push(`${input.dataset.key}=${value}`);
    }
    return list;
}

// The settings and the name typed, as zx81save's arguments.
export function options(save) {
    const list = setting_options(save);
    if (save.name_typed && save.name_input.value !== '')
        list.push(`-f${save.name_input.value}`);
    return list;
}

// Whether a setting's field holds a whole number within its bounds; when
// not, the field is marked and says why beside it.
export function check_setting(input) {
    const text = input.value.trim();
    const { min, max } = input.dataset;
    const problem = text === '' ? `Type a number from ${min} to ${max}.` :
        !/^\d+$/.test(text) ? `"${text}" is not a whole number: type one from ${min} to ${max}.` :
        Number(text) < Number(min) || Number(text) > Number(max) ? `${text} is out of range: type ${min} to ${max}.` :
        '';
    const error = $(`${input.id}-error`);
    error.textContent = problem;
    error.hidden = problem === '';
    if (problem)
        input.setAttribute('aria-invalid', 'true');
    else
        input.removeAttribute('aria-invalid');
    return problem === '';
}

// Every setting checked (each field says what is wrong with it): whether
// all of them hold a value a tape can be made with.
export function settings_valid(save) {
    return save.settings.map(check_setting).every(Boolean);
}

// The settings back at their defaults.
export function reset_settings(save) {
    for (const input of save.settings)
        input.value = input.dataset.default;
}
