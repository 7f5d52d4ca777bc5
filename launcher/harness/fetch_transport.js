// The web harness's transport, standing in for the shell's script messages: each call is a fetch to
// __orvane/invoke or __orvane/shell answered in its response, and events and progress arrive one by one on the
// server-sent event stream __orvane/events as [kind, target, payload].
/* global installBridge */
installBridge((receive) => {
  const base = new URL('__orvane/', document.baseURI);
  const stream = new EventSource(new URL('events', base));
  stream.onmessage = (message) => receive(...JSON.parse(message.data));

  async function send(message) {
    const response = await fetch(new URL(message.kind, base), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(message),
    });
    return response.text();
  }

  return { send };
});
