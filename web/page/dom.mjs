// The few things every part of the page does to its elements: finds one by
// its id, makes one, offers a download link or takes it back, says a thing
// in a status box, marks the current one of a set, fits a canvas to the
// width it is shown at, and reads the style's colours.

export const $ = (id) => document.getElementById(id);

// An element of the page with its class and text (either may be left out).
export function make_element(tag, class_name, text) {
    const element = document.createElement(tag);
    if (class_name)
        element.className = class_name;
    if (text !== undefined)
        element.textContent = text;
    return element;
}

// A download link: with href, the file's name, and enabled.
export function offer_link(link, url, file_name) {
    link.href = url;
    link.download = file_name;
    link.removeAttribute('aria-disabled');
}

// A download link without href: disabled, it offers nothing.
export function withdraw_link(link) {
    link.removeAttribute('href');
    link.setAttribute('aria-disabled', 'true');
}

// A link that does nothing when pressed while it has no href.
export function inert_without_href(link) {
    link.addEventListener('click', (event) => link.hasAttribute('href') || event.preventDefault());
}

// A status box saying text (hidden when empty), of kind 'status' or 'error'.
export function say_in(box, text, kind = 'status') {
    box.textContent = text;
    box.hidden = text === '';
    box.dataset.kind = kind;
}

// aria-current on an element, with value, or taken off.
export function mark_current(element, current, value = 'true') {
    if (current)
        element.setAttribute('aria-current', value);
    else
        element.removeAttribute('aria-current');
}

// Fits a canvas to the size it is shown at, in device pixels; returns the
// device pixels to a CSS pixel.
export function fit_canvas(canvas) {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
    }
    return ratio;
}

// The colours of the style sheet, read as they stand now (light or dark):
// colour('--ink') and so on.
export function style_colours() {
    const style = getComputedStyle(document.body);
    return (name) => style.getPropertyValue(name).trim();
}
