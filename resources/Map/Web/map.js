// The player's map page. The player drives it only through the global functions below, each
// taking text arguments. Online it shows tiles of the server named in the page's query
// ("?tiles=<URL template>"); without them (offline, or no server) it still shows a coordinate
// grid, the vehicles with their names and speeds, and their tracks. Names are shown as text,
// never as markup. Nothing else is loaded from outside.
//
// Each vehicle's trail (the line of its positions) is shown only while the player's "GPS track"
// switch is on: "&track=1" in the query, then showTrack("1"/"0"). Speeds come in knots, as the
// recorder gives them, and are shown in km/h, as the player's GPS list shows them.
(function () {
  'use strict';

  var params = new URLSearchParams(window.location.search);
  var tiles = params.get('tiles') || '';
  var trackShown = params.get('track') === '1';
  // Knots to km/h, with the factors of the player's GPS list (knots to miles to kilometres).
  var KMH_PER_KNOT = 1.150779 * 1.609344;

  var map = L.map('map', {
    center: [30, 114],
    zoom: 4,
    minZoom: 1,
    maxZoom: 18,
    fadeAnimation: false,
    zoomAnimation: false,
    markerZoomAnimation: false,
    inertia: false
  });

  // ---- Background: a plain colour and a grid of degrees, labelled ----
  var steps = [30, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001, 0.0005,
    0.0002, 0.0001];
  function gridStep(zoom) {
    var span = 360 / Math.pow(2, zoom); // degrees of longitude across one tile
    var step = steps[0];
    for (var i = 0; i < steps.length; i++) {
      if (steps[i] >= span / 4) step = steps[i];
    }
    return step;
  }
  function decimals(step) {
    var d = 0;
    while (d < 6 && Math.abs(step * Math.pow(10, d) - Math.round(step * Math.pow(10, d))) > 1e-9) d++;
    return d;
  }
  var Grid = L.GridLayer.extend({
    createTile: function (coords) {
      var size = this.getTileSize();
      var tile = document.createElement('canvas');
      tile.width = size.x;
      tile.height = size.y;
      var ctx = tile.getContext('2d');
      ctx.fillStyle = '#eef1e6';
      ctx.fillRect(0, 0, size.x, size.y);
      var origin = L.point(coords.x * size.x, coords.y * size.y);
      var nw = map.unproject(origin, coords.z);
      var se = map.unproject(origin.add(size), coords.z);
      var step = gridStep(coords.z);
      var digits = decimals(step);
      ctx.strokeStyle = '#c9cebd';
      ctx.fillStyle = '#7d8470';
      ctx.lineWidth = 1;
      ctx.font = '10px sans-serif';
      var lng, lat, p;
      for (lng = Math.ceil(nw.lng / step) * step; lng <= se.lng; lng += step) {
        p = map.project([nw.lat, lng], coords.z).subtract(origin);
        var x = Math.round(p.x) + 0.5;
        ctx.beginPath(); ctx.moveTo(x, 0); ctx.lineTo(x, size.y); ctx.stroke();
        var lngText = lng.toFixed(digits);
        if (x + 2 + ctx.measureText(lngText).width < size.x) ctx.fillText(lngText, x + 2, size.y - 3);
      }
      for (lat = Math.ceil(se.lat / step) * step; lat <= nw.lat; lat += step) {
        p = map.project([lat, nw.lng], coords.z).subtract(origin);
        var y = Math.round(p.y) + 0.5;
        ctx.beginPath(); ctx.moveTo(0, y); ctx.lineTo(size.x, y); ctx.stroke();
        if (y - 12 > 0) ctx.fillText(lat.toFixed(digits), 2, y - 2);
      }
      return tile;
    }
  });
  new Grid({ zIndex: 0 }).addTo(map);

  // ---- Map tiles, when a server is named ----
  if (/^https?:\/\/[^\/]+\/.*\{z\}.*/i.test(tiles)) {
    L.tileLayer(tiles, {
      zIndex: 1,
      maxZoom: 18,
      attribution: 'Map data &copy; OpenStreetMap contributors'
    }).addTo(map);
  }

  // ---- Vehicles ----
  var vehicles = {};   // id -> {id, name, lng, lat, speed, marker, trail}
  var selectedId = null;
  var tracks = {};     // id -> {points: [[lat, lng]...], color, line, vehicle}
  var resizes = 0;

  function text(value) { return value === undefined || value === null ? '' : String(value); }
  function number(value) {
    var n = parseFloat(value);
    return isFinite(n) ? n : null;
  }
  function validLatLng(lng, lat) {
    return lng !== null && lat !== null && lat >= -90 && lat <= 90 && lng >= -180 && lng <= 180;
  }

  // The icon of a vehicle: a dot and a label whose text is set as text, never as markup.
  function vehicleIcon(v) {
    var root = document.createElement('div');
    root.className = 'qel-vehicle' + (v.id === selectedId ? ' selected' : '');
    var dot = document.createElement('div');
    dot.className = 'qel-dot';
    var label = document.createElement('div');
    label.className = 'qel-label';
    label.textContent = labelText(v);
    root.appendChild(dot);
    root.appendChild(label);
    return L.divIcon({ html: root, className: 'qel-vehicle-icon', iconSize: [16, 16],
      iconAnchor: [8, 8] });
  }
  function labelText(v) {
    return v.speed === null ? v.name : v.name + '  ' + (v.speed * KMH_PER_KNOT).toFixed(1) + 'km/h';
  }
  function refresh(v) {
    if (v.marker) v.marker.setIcon(vehicleIcon(v));
  }
  function vehicle(id) {
    id = text(id);
    if (!vehicles[id]) {
      vehicles[id] = { id: id, name: id, lng: null, lat: null, speed: null, marker: null,
        trail: L.polyline([], { color: '#1060e0', weight: 3, opacity: 0.8, interactive: false }) };
      showTrail(vehicles[id]);
    }
    return vehicles[id];
  }
  function showTrail(v) {
    if (trackShown) v.trail.addTo(map);
    else map.removeLayer(v.trail);
  }
  function removeVehicle(id) {
    var v = vehicles[id];
    if (!v) return false;
    if (v.marker) map.removeLayer(v.marker);
    map.removeLayer(v.trail);
    delete vehicles[id];
    if (selectedId === id) selectedId = null;
    return true;
  }
  function keepInView(latlng, centre) {
    if (centre) {
      map.setView(latlng, map.getZoom(), { animate: false });
    } else if (!map.getBounds().pad(-0.1).contains(latlng)) {
      map.panTo(latlng, { animate: false });
    }
  }

  window.isLoadMapSuc = function () { return true; };

  window.insertVehicle = function (id) {
    vehicle(id);
    return true;
  };

  window.setVehiName = function (id, name) {
    var v = vehicle(id);
    v.name = text(name);
    refresh(v);
    return true;
  };

  window.deleteVehicle = function (id) {
    return removeVehicle(text(id));
  };

  // Selects the vehicle and keeps it in view: "1" centres it, "0" pans only when it left the view.
  window.selectVehicleEx = function (id, centre) {
    id = text(id);
    var v = vehicles[id];
    if (!v) return false;
    var previous = selectedId;
    selectedId = id;
    if (previous && previous !== id && vehicles[previous]) refresh(vehicles[previous]);
    refresh(v);
    if (v.lat !== null) keepInView(L.latLng(v.lat, v.lng), text(centre) === '1');
    return true;
  };

  // Zoom level `level`, centred on the selected vehicle (or the last one placed, or where the
  // map is).
  window.setCenter = function (a, b, level) {
    var zoom = parseInt(level, 10);
    if (!isFinite(zoom)) return false;
    zoom = Math.max(map.getMinZoom(), Math.min(map.getMaxZoom(), zoom));
    var target = map.getCenter();
    var v = selectedId !== null ? vehicles[selectedId] : null;
    if (!v || v.lat === null) {
      for (var k in vehicles) if (vehicles[k].lat !== null) v = vehicles[k];
    }
    if (v && v.lat !== null) target = L.latLng(v.lat, v.lng);
    map.setView(target, zoom, { animate: false });
    return true;
  };

  window.updateVehicle = function (id, lng, lat, direction, state, speed) {
    var x = number(lng), y = number(lat);
    if (!validLatLng(x, y)) return false;
    var v = vehicle(id);
    v.lng = x;
    v.lat = y;
    v.speed = number(speed);
    var latlng = L.latLng(y, x);
    if (!v.marker) {
      v.marker = L.marker(latlng, { icon: vehicleIcon(v), interactive: false, keyboard: false });
      v.marker.addTo(map);
    } else {
      v.marker.setLatLng(latlng);
      refresh(v);
    }
    v.trail.addLatLng(latlng);
    return true;
  };

  // The "GPS track" switch: "1" shows every vehicle's trail, "0" hides it (the points are kept).
  window.showTrack = function (shown) {
    trackShown = text(shown) === '1';
    Object.keys(vehicles).forEach(function (k) { showTrail(vehicles[k]); });
    return true;
  };

  window.resize = function () {
    resizes++;
    map.invalidateSize({ animate: false });
    return true;
  };

  // ---- Tracks (a line of pushed points, drawn on request, with a vehicle of its own) ----
  function track(id) {
    id = text(id);
    if (!tracks[id]) tracks[id] = { points: [], color: '#FF0000', line: null, vehicle: null };
    return tracks[id];
  }
  function drawTrack(t) {
    if (!t.line) {
      t.line = L.polyline(t.points, { color: t.color, weight: 3, interactive: false }).addTo(map);
    } else {
      t.line.setLatLngs(t.points);
      t.line.setStyle({ color: t.color });
    }
  }

  window.trackInsertTrack = function (id) { track(id); return true; };

  window.trackDeleteTrack = function (id) {
    id = text(id);
    var t = tracks[id];
    if (!t) return false;
    if (t.line) map.removeLayer(t.line);
    if (t.vehicle) map.removeLayer(t.vehicle.marker);
    delete tracks[id];
    return true;
  };

  window.trackPushPoint = function (id, lng, lat) {
    var x = number(lng), y = number(lat);
    if (!validLatLng(x, y)) return false;
    track(id).points.push([y, x]);
    return true;
  };

  window.trackDrawPoint = function (id) { drawTrack(track(id)); return true; };

  window.trackSetColor = function (id, color) {
    color = text(color);
    if (!/^[0-9A-Fa-f]{6}$/.test(color)) return false;
    var t = track(id);
    t.color = '#' + color;
    if (t.line) t.line.setStyle({ color: t.color });
    return true;
  };

  window.trackInsertVehicle = function (id, name) {
    var t = track(id);
    if (!t.vehicle) t.vehicle = { id: text(id), name: text(name), speed: null, marker: null };
    t.vehicle.name = text(name);
    return true;
  };

  window.trackUpdateVehicle = function (id, id2, id3, lng, lat) {
    var x = number(lng), y = number(lat);
    if (!validLatLng(x, y)) return false;
    var t = track(id);
    if (!t.vehicle) t.vehicle = { id: text(id), name: text(id), speed: null, marker: null };
    var latlng = L.latLng(y, x);
    if (!t.vehicle.marker) {
      t.vehicle.marker = L.marker(latlng, { icon: vehicleIcon(t.vehicle), interactive: false,
        keyboard: false }).addTo(map);
    } else {
      t.vehicle.marker.setLatLng(latlng);
    }
    t.points.push([y, x]);
    drawTrack(t);
    return true;
  };

  // The page's state, for whoever checks what the calls did.
  window.qelMapState = function () {
    var out = { zoom: map.getZoom(), center: { lng: map.getCenter().lng, lat: map.getCenter().lat },
      size: { x: map.getSize().x, y: map.getSize().y }, selected: selectedId, resizes: resizes,
      trackShown: trackShown,
      tiles: document.querySelectorAll('.leaflet-tile-pane img').length > 0,
      vehicles: [], tracks: [] };
    Object.keys(vehicles).forEach(function (k) {
      var v = vehicles[k];
      var el = v.marker ? v.marker.getElement() : null;
      var label = el ? el.querySelector('.qel-label') : null;
      var point = v.lat !== null ? map.latLngToContainerPoint([v.lat, v.lng]) : null;
      out.vehicles.push({ id: v.id, name: v.name, lng: v.lng, lat: v.lat, speed: v.speed,
        label: label ? label.textContent : null,
        labelElements: label ? label.getElementsByTagName('*').length : 0,
        x: point ? point.x : null, y: point ? point.y : null, trail: v.trail.getLatLngs().length,
        trailShown: map.hasLayer(v.trail) });
    });
    Object.keys(tracks).forEach(function (k) {
      var t = tracks[k];
      out.tracks.push({ id: k, points: t.points.length, color: t.color, drawn: !!t.line });
    });
    return out;
  };
})();
