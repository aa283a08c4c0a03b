// An encoder of the `_flushCommands` record table (BATCH_RECORDS of
// batch-decoder.js), the way a game's adapter batches: a context whose calls
// of the table become records, while any other call first sends what was
// recorded, so the order of calls is kept. Scenes run on it unchanged.
//   idOf(object): the number a record carries for an object;
//   send(commands, count): takes one batch (a Float32Array).
// Returns { gl, stats: { batches, records } }.
function batchingGL(gl, idOf, send) {
  var ids = {};
  Object.keys(BATCH_RECORDS).forEach(function (id) { ids[BATCH_RECORDS[id].name] = Number(id); });
  var out = [], stats = { batches: 0, records: 0 }, wrappers = {};

  function flush() {
    if (out.length === 0) return;
    var commands = new Float32Array(out);
    out = [];
    ++stats.batches;
    send(commands, commands.length);
  }

  function encode(id, record, args) {
    out.push(id);
    var kinds = record.args;
    for (var i = 0; i < kinds.length; ++i) {
      var a = args[i], kind = kinds[i];
      if (kind === 'n') out.push(a === null || a === undefined ? 0 : Number(a));
      else if (kind === 'b') out.push(a ? 1 : 0);
      else if (kind === 'L') out.push(a === null || a === undefined ? -1 : a);
      else out.push(a === null || a === undefined ? 0 : idOf(a));
    }
    if (record.vector) {
      var values = args[kinds.length] || [];
      out.push(values.length);
      for (var k = 0; k < values.length; ++k) out.push(values[k]);
    }
    ++stats.records;
  }

  function wrapper(name) {
    if (name in ids) {
      var id = ids[name], record = BATCH_RECORDS[id];
      return function () { encode(id, record, arguments); };
    }
    return function () { flush(); return gl[name].apply(gl, arguments); };
  }

  var batching = new Proxy(gl, {
    get: function (target, name) {
      if (typeof target[name] !== 'function') return target[name];
      return wrappers[name] || (wrappers[name] = wrapper(name));
    }
  });
  return { gl: batching, stats: stats, flush: flush };
}

// A context that keeps every object it creates reachable, so that no
// collection deletes one while a run is being compared call by call.
function retainingGL(gl) {
  var kept = [];
  return new Proxy(gl, {
    get: function (target, name) {
      var v = target[name];
      if (typeof v !== 'function') return v;
      if (String(name).indexOf('create') !== 0) return function () { return v.apply(target, arguments); };
      return function () { var o = v.apply(target, arguments); kept.push(o); return o; };
    }
  });
}

// Our `__gl`: records name objects by their `_id` and go to `_flushCommands`.
function nativeBatchingGL(gl) {
  return batchingGL(gl, function (o) { return o._id; },
                    function (commands, count) { gl._flushCommands(count, commands, 0); });
}

// Any context with the forms of our `__gl` (Chromium's, through the
// adapter): objects get ids of their own and each batch is replayed by the
// reference decoder.
function replayingGL(gl) {
  var objects = [null], known = new Map();
  function idOf(o) {
    var id = known.get(o);
    if (id === undefined) { id = objects.length; objects.push(o); known.set(o, id); }
    return id;
  }
  function resolve(kind, id) { return objects[id]; }
  function location(n) { return n < 0 ? null : n; }
  return batchingGL(gl, idOf, function (commands, count) {
    if (!replayBatch(gl, commands, count, resolve, location)) throw new Error('the reference decoder stopped');
  });
}
true;
