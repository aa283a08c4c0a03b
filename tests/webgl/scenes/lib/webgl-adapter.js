// Chromium side only: gives a WebGLRenderingContext the forms of our `__gl`,
// so scenes written once run on both.
//  - texImage2D / texSubImage2D take ten arguments, the last the unpack
//    alignment (0: the largest of 8, 4, 2, 1 that divides a row);
//  - uniform locations are numbers;
//  - a missing uniform location is null, as ours;
//  - compressedTexSubImage2D takes the image size before the data.
// A fresh size x size context with the attributes every comparison uses.
function oracleContext(size) {
  var c = document.createElement('canvas');
  c.width = size; c.height = size;
  var ctx = c.getContext('webgl', { antialias: false, premultipliedAlpha: false, preserveDrawingBuffer: true,
                                    alpha: true, depth: true, stencil: true });
  if (!ctx) throw new Error('no WebGL context');
  return ctx;
}

function adaptWebGL(ctx) {
  var gl = {};
  for (var key in ctx) {
    var v = ctx[key];
    gl[key] = typeof v === 'function' ? v.bind(ctx) : v;
  }

  var locations = [null];
  function loc(n) { return n === null || n === undefined ? null : locations[n]; }
  gl.getUniformLocation = function (program, name) {
    var l = ctx.getUniformLocation(program, name);
    if (l === null) return null;
    locations.push(l);
    return locations.length - 1;
  };
  ['uniform1f', 'uniform2f', 'uniform3f', 'uniform4f', 'uniform1i', 'uniform2i', 'uniform3i', 'uniform4i',
   'uniform1fv', 'uniform2fv', 'uniform3fv', 'uniform4fv', 'uniform1iv', 'uniform2iv', 'uniform3iv',
   'uniform4iv', 'uniformMatrix2fv', 'uniformMatrix3fv', 'uniformMatrix4fv'].forEach(function (name) {
    var f = ctx[name];
    gl[name] = function () {
      var args = Array.prototype.slice.call(arguments);
      if (typeof args[0] === 'number') args[0] = loc(args[0]);
      return f.apply(ctx, args);
    };
  });
  gl.getUniform = function (program, l) { return ctx.getUniform(program, typeof l === 'number' ? loc(l) : l); };

  function bytesPerPixel(format, type) {
    if (type !== ctx.UNSIGNED_BYTE) return 2;
    return { 0x1906: 1, 0x1909: 1, 0x190A: 2, 0x1907: 3, 0x1908: 4 }[format] || 1;
  }
  function setAlignment(alignment, width, format, type) {
    if (alignment === 0) {
      var row = bytesPerPixel(format, type) * Math.max(width, 0);
      alignment = row % 8 === 0 ? 8 : row % 4 === 0 ? 4 : row % 2 === 0 ? 2 : 1;
    }
    ctx.pixelStorei(ctx.UNPACK_ALIGNMENT, alignment);
  }
  gl.texImage2D = function (target, level, internalformat, width, height, border, format, type, pixels,
                            alignment) {
    if (arguments.length !== 10) throw new TypeError('texImage2D takes 10 arguments');
    setAlignment(alignment, width, format, type);
    return ctx.texImage2D(target, level, internalformat, width, height, border, format, type, pixels);
  };
  gl.texSubImage2D = function (target, level, xoffset, yoffset, width, height, format, type, pixels,
                               alignment) {
    if (arguments.length !== 10) throw new TypeError('texSubImage2D takes 10 arguments');
    setAlignment(alignment, width, format, type);
    return ctx.texSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels);
  };
  // Ours takes the image size before the data, as GLES does.
  gl.compressedTexSubImage2D = function (target, level, xoffset, yoffset, width, height, format, imageSize,
                                         data) {
    if (arguments.length !== 9) throw new TypeError('compressedTexSubImage2D takes 9 arguments');
    return ctx.compressedTexSubImage2D(target, level, xoffset, yoffset, width, height, format,
                                       data.subarray(0, imageSize));
  };
  return gl;
}
true;
