// Lets the page draw and answer between two steps of long work (hearing a
// recording, the takes of a rebuild). A message to itself comes back as
// soon as the browser is free, where a zero-delay timer is held back to
// 4 ms or more once timers nest.

// The channel is made at the first use: an open port would keep node, which
// imports the page's modules for the tests, from ever ending.
const turns = { channel: null, waiting: [] };

export function next_turn() {
    if (!turns.channel) {
        turns.channel = new MessageChannel();
        turns.channel.port1.onmessage = () => turns.waiting.shift()?.();
    }
    return new Promise((resolve) => {
        turns.waiting.push(resolve);
        turns.channel.port2.postMessage(null);
    });
}
