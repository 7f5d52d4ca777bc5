/*
 * Holds the script that gives a page window.__ORVANE__ with invoke, listen and shell. A call
 * leaves through send, which numbers it, stores its promise's resolver in `calls` under that
 * number and posts the message. The host's answer returns through __deliver: answer looks the
 * number up, removes it and resolves the promise with the text, which settle parses into a value
 * or a thrown error. Progress callbacks wait in a second table, `channels`, filled by invoke, and
 * event callbacks in a third, `listeners`, filled by listen. One delivered batch may mix the three
 * kinds and is worked through in order.
 */
#include "bridge_script.hpp"

namespace orvane::shell {

// Page → host: a JSON text {kind: "invoke" | "shell", name, args, channel, call} posted as a script message, `call`
// the page's number for it. Host → page: __deliver([["e", event, payload] | ["p", channel, payload] |
// ["a", call, answer], ...]) where every payload is JSON text and every answer the JSON text {ok, value} or
// {ok: false, error}, parsed here so no text can run as code.
std::string_view bridge_script()
{
    // Channel 0 means no progress: real channels count from 1, so the delete in invoke's finally
    // removes nothing for it. That finally drops the callback once the call settles; progress
    // arriving later finds no target and is skipped. Likewise, an answer whose number is not in
    // `calls` is ignored. Call numbers start at 2 ** 52 or below, leaving room to count up while
    // staying exact integers. deliver copies the listener set into an array first, so a callback
    // that unsubscribes does not disturb the loop. listen wraps each callback anew, so registering
    // one twice calls it twice, and each returned function removes its own entry.
    return R"js((() => {
  'use strict';
  if (window.__ORVANE__) return;
  const handler = window.webkit.messageHandlers.orvane;
  const listeners = new Map();
  const channels = new Map();
  const calls = new Map();
  let nextChannel = 1;
  // Numbered from a random start, so an answer meant for a page loaded before this one settles nothing here.
  let nextCall = 1 + Math.floor(Math.random() * 2 ** 52);

  const bridgeError = (detail) => ({
    code: 'internal',
    message: 'The call could not reach the application.',
    detail: String(detail),
  });
  const settle = (text) => {
    const reply = JSON.parse(text);
    if (reply.ok) return reply.value;
    throw reply.error;
  };
  const send = (message) => {
    const call = nextCall++;
    const answered = new Promise((resolve) => calls.set(call, resolve));
    try {
      handler.postMessage(JSON.stringify({ ...message, call }));
    } catch (error) {
      calls.delete(call);
      return Promise.reject(bridgeError(error));
    }
    return answered.then(settle);
  };

  function invoke(name, args, options) {
    const message = { kind: 'invoke', name: String(name), args: args === undefined ? {} : args, channel: 0 };
    const onProgress = options && options.onProgress;
    if (typeof onProgress === 'function') {
      message.channel = nextChannel++;
      channels.set(message.channel, onProgress);
    }
    return send(message).finally(() => channels.delete(message.channel));
  }

  function shell(operation, args) {
    return send({ kind: 'shell', name: String(operation), args: args === undefined ? {} : args, channel: 0 });
  }

  function listen(event, callback) {
    let set = listeners.get(event);
    if (!set) {
      set = new Set();
      listeners.set(event, set);
    }
    const entry = (payload) => callback({ event, payload });
    set.add(entry);
    return () => set.delete(entry);
  }

  // A throwing listener must not stop delivery to the others; rethrow it on its own turn so it still shows.
  const report = (error) => setTimeout(() => { throw error; });
  const parse = (text) => {
    try {
      return JSON.parse(text);
    } catch {
      return null;
    }
  };
  function answer(call, text) {
    const settleCall = calls.get(call);
    if (!settleCall) return;
    calls.delete(call);
    settleCall(text);
  }
  function deliver(batch) {
    for (const [kind, target, text] of batch) {
      if (kind === 'a') {
        answer(target, text);
        continue;
      }
      const payload = parse(text);
      const targets = kind === 'e' ? [...(listeners.get(target) || [])] : [channels.get(target)];
      for (const callback of targets) {
        if (!callback) continue;
        try {
          callback(payload);
        } catch (error) {
          report(error);
        }
      }
    }
  }

  // Links meant for a new window, or clicked with Ctrl or Shift, open in the system's handler.
  const openable = /^(https?|mailto|tel):$/i;
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link) return;
    const base = document.querySelector('base[target]');
    const target = link.target || (base ? base.target : '');
    const url = new URL(link.href, document.baseURI);
    if (!openable.test(url.protocol) || !(target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    event.preventDefault();
    shell('opener:open_url', { url: url.href }).catch(() => {});
  });

  const api = { invoke, listen, shell };
  Object.defineProperty(api, '__deliver', { value: deliver });
  Object.defineProperty(window, '__ORVANE__', { value: Object.freeze(api) });
})();
)js";
}

} // namespace orvane::shell
