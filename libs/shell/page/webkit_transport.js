// The shell's transport: each call is one JSON text posted to the WebKit script message handler, numbered by the
// page. The host pushes back by calling __deliver([["e", event, payload] | ["p", channel, payload] |
// ["a", call, answer], ...]): events, progress and answers in the order it sent them.
/* global installBridge */
installBridge((receive) => {
  const handler = window.webkit.messageHandlers.orvane;
  const calls = new Map();
  // Numbered from a random start, so an answer meant for a page loaded before this one settles nothing here.
  let nextCall = 1 + Math.floor(Math.random() * 2 ** 52);

  function send(message) {
    const call = nextCall++;
    const answered = new Promise((resolve) => calls.set(call, resolve));
    try {
      handler.postMessage(JSON.stringify({ ...message, call }));
    } catch (error) {
      calls.delete(call);
      return Promise.reject(error);
    }
    return answered;
  }

  function answer(call, text) {
    const settle = calls.get(call);
    if (!settle) return;
    calls.delete(call);
    settle(text);
  }
  function deliver(batch) {
    for (const [kind, target, text] of batch) {
      if (kind === 'a') answer(target, text);
      else receive(kind, target, text);
    }
  }

  return { send, deliver };
});
