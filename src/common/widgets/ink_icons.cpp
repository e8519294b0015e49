/*
 * Draws the planner's line icons into pixmaps. pixmap() makes a transparent square of the
 * requested logical size at the given device pixel ratio, scales the painter so a 24-unit grid
 * fills it, and sets a round-capped, round-joined pen of strokeWidth()'s width with no brush. It
 * then hands the painter to draw(), which traces the chosen Kind in grid coordinates. icon() wraps
 * a 1x and a 2x pixmap of one logical size in a single QIcon. Shapes come out as outlines in the
 * given colour unless a case fills them itself.
 */
#include "common/widgets/ink_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace ink_icons {

namespace {

// Every icon is drawn on a 24 x 24 grid and scaled to the requested size.
void draw(QPainter& p, Kind kind) {
  // Each case traces one Kind on the 24-unit grid, whose centre is (12, 12). Every Kind has a case
  // and there is no default, so a Kind added without a case draws an empty pixmap.
  switch (kind) {
    case Kind::Flag: {
      p.drawLine(QPointF(6, 3), QPointF(6, 21));
      QPainterPath flag;
      // The pennant starts one unit below the pole's top. Its notch at (15, 8.5) cuts back toward
      // the pole, halfway between the edges at 4 and 13.
      flag.moveTo(6, 4);
      flag.lineTo(18, 4);
      flag.lineTo(15, 8.5);
      flag.lineTo(18, 13);
      flag.lineTo(6, 13);
      p.drawPath(flag);
      break;
    }
    case Kind::Send: {
      QPainterPath plane;
      plane.moveTo(3, 11);
      plane.lineTo(21, 3);
      plane.lineTo(14, 21);
      plane.lineTo(11, 13);
      // Closing the path back to (3, 11) makes a four-sided outline; the line after it splits that
      // into two wings, from the fold at (11, 13) to the nose at (21, 3).
      plane.closeSubpath();
      p.drawPath(plane);
      p.drawLine(QPointF(11, 13), QPointF(21, 3));
      break;
    }
    case Kind::Close:
      p.drawLine(QPointF(6, 6), QPointF(18, 18));
      p.drawLine(QPointF(18, 6), QPointF(6, 18));
      break;
    case Kind::Check: {
      QPainterPath check;
      check.moveTo(5, 12.5);
      check.lineTo(10, 17.5);
      check.lineTo(19, 7);
      p.drawPath(check);
      break;
    }
    case Kind::Blocked:
      // A ring of radius 8.5 about the centre. The slash from (6, 18) to (18, 6) ends about 8.5
      // from the centre too, so it meets the ring.
      p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
      p.drawLine(QPointF(6, 18), QPointF(18, 6));
      break;
    case Kind::Inbox: {
      QPainterPath tray;
      tray.moveTo(3, 13);
      tray.lineTo(6, 5);
      tray.lineTo(18, 5);
      tray.lineTo(21, 13);
      tray.lineTo(21, 19);
      tray.lineTo(3, 19);
      tray.closeSubpath();
      p.drawPath(tray);
      // Drawn over the tray's bottom edge at y 13, the dip starts and ends on the tray's corners
      // and sinks 2.5 units in the middle.
      QPainterPath dip;
      dip.moveTo(3, 13);
      dip.lineTo(8.5, 13);
      dip.lineTo(10, 15.5);
      dip.lineTo(14, 15.5);
      dip.lineTo(15.5, 13);
      dip.lineTo(21, 13);
      p.drawPath(dip);
      break;
    }
    case Kind::Book: {
      QPainterPath left;
      left.moveTo(12, 7);
      left.cubicTo(9, 5, 6, 5, 3, 6);
      left.lineTo(3, 19);
      left.cubicTo(6, 18, 9, 18, 12, 20);
      QPainterPath right;
      right.moveTo(12, 7);
      right.cubicTo(15, 5, 18, 5, 21, 6);
      right.lineTo(21, 19);
      right.cubicTo(18, 18, 15, 18, 12, 20);
      // Both pages share the spine from (12, 7) to (12, 20), which is also drawn as a straight
      // line so the fold shows between the curves.
      p.drawPath(left);
      p.drawPath(right);
      p.drawLine(QPointF(12, 7), QPointF(12, 20));
      break;
    }
    case Kind::Sunrise: {
      p.drawLine(QPointF(2, 18), QPointF(22, 18));
      QPainterPath sun;
      sun.moveTo(7, 18);
      // Path angles are degrees counter-clockwise from three o'clock. Starting at 180 and sweeping
      // -180 traces the upper half of a circle of radius 5 about (12, 18). The arc begins at (7,
      // 18), where moveTo left the path, so no joining line appears.
      sun.arcTo(QRectF(7, 13, 10, 10), 180, -180);
      p.drawPath(sun);
      p.drawLine(QPointF(12, 6), QPointF(12, 9.5));
      p.drawLine(QPointF(4.5, 11), QPointF(6.8, 13.2));
      p.drawLine(QPointF(19.5, 11), QPointF(17.2, 13.2));
      p.drawLine(QPointF(6, 21), QPointF(18, 21));
      break;
    }
    case Kind::Note:
      p.drawRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
      p.drawLine(QPointF(8.5, 8), QPointF(15.5, 8));
      p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
      p.drawLine(QPointF(8.5, 16), QPointF(13, 16));
      break;
    case Kind::Plus:
      p.drawLine(QPointF(12, 5), QPointF(12, 19));
      p.drawLine(QPointF(5, 12), QPointF(19, 12));
      break;
    case Kind::ChevronLeft: {
      QPainterPath c;
      c.moveTo(15, 5);
      c.lineTo(8, 12);
      c.lineTo(15, 19);
      p.drawPath(c);
      break;
    }
    case Kind::ChevronRight: {
      QPainterPath c;
      c.moveTo(9, 5);
      c.lineTo(16, 12);
      c.lineTo(9, 19);
      p.drawPath(c);
      break;
    }
    case Kind::ClosedBook:
      p.drawRoundedRect(QRectF(5, 3, 14, 18), 1.5, 1.5);
      p.drawLine(QPointF(8, 3), QPointF(8, 21));
      p.drawLine(QPointF(11, 8), QPointF(16, 8));
      break;
    case Kind::PagePlus: {
      QPainterPath page;
      page.moveTo(6, 3);
      page.lineTo(14, 3);
      page.lineTo(19, 8);
      page.lineTo(19, 21);
      page.lineTo(6, 21);
      page.closeSubpath();
      p.drawPath(page);
      p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
      p.drawLine(QPointF(12.5, 11.5), QPointF(12.5, 17.5));
      p.drawLine(QPointF(9.5, 14.5), QPointF(15.5, 14.5));
      break;
    }
    case Kind::Magnifier:
      p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
      p.drawLine(QPointF(15, 15), QPointF(20.5, 20.5));
      break;
    case Kind::Flower:
      // Five petals, 72 degrees apart (360 / 5). Each is an ellipse above the origin, drawn after
      // moving the origin to the flower's centre (12, 10) and turning it; save() and restore()
      // undo the turn before the next petal.
      for (int i = 0; i < 5; ++i) {
        p.save();
        p.translate(12, 10);
        p.rotate(i * 72.0);
        p.drawEllipse(QRectF(-2.4, -7.5, 4.8, 6));
        p.restore();
      }
      // The disc of radius 1.6 covers the petals' inner ends, which stop 1.5 units from the
      // centre.
      p.drawEllipse(QPointF(12, 10), 1.6, 1.6);
      p.drawLine(QPointF(12, 15.5), QPointF(12, 21.5));
      break;
    case Kind::Gear: {
      p.drawEllipse(QPointF(12, 12), 3, 3);
      // Eight teeth, 45 degrees apart, each a stroke from radius 6.5 (the ring drawn after the
      // loop) out to radius 9.
      for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(12, 12);
        p.rotate(i * 45.0);
        p.drawLine(QPointF(0, -6.5), QPointF(0, -9));
        p.restore();
      }
      p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
      break;
    }
    case Kind::ChevronDown: {
      QPainterPath c;
      c.moveTo(5, 9);
      c.lineTo(12, 16);
      c.lineTo(19, 9);
      p.drawPath(c);
      break;
    }
    case Kind::ChevronUp: {
      QPainterPath c;
      c.moveTo(5, 15);
      c.lineTo(12, 8);
      c.lineTo(19, 15);
      p.drawPath(c);
      break;
    }
    case Kind::Eye: {
      QPainterPath lid;
      lid.moveTo(2.5, 12);
      lid.cubicTo(6, 5.5, 18, 5.5, 21.5, 12);
      lid.cubicTo(18, 18.5, 6, 18.5, 2.5, 12);
      p.drawPath(lid);
      p.drawEllipse(QPointF(12, 12), 3, 3);
      break;
    }
    case Kind::Pencil: {
      QPainterPath pencil;
      pencil.moveTo(4, 20);
      pencil.lineTo(5, 15.5);
      pencil.lineTo(15.5, 5);
      pencil.lineTo(19, 8.5);
      pencil.lineTo(8.5, 19);
      pencil.closeSubpath();
      p.drawPath(pencil);
      p.drawLine(QPointF(13, 7.5), QPointF(16.5, 11));
      break;
    }
    case Kind::EditNote:
      p.drawLine(QPointF(4, 7), QPointF(14, 7));
      p.drawLine(QPointF(4, 11.5), QPointF(14, 11.5));
      p.drawLine(QPointF(4, 16), QPointF(9, 16));
      p.drawLine(QPointF(12, 20), QPointF(12.6, 17.4));
      p.drawLine(QPointF(12.6, 17.4), QPointF(19, 11));
      p.drawLine(QPointF(19, 11), QPointF(21, 13));
      p.drawLine(QPointF(21, 13), QPointF(14.6, 19.4));
      p.drawLine(QPointF(14.6, 19.4), QPointF(12, 20));
      break;
    case Kind::CalendarEdit:
      p.drawRoundedRect(QRectF(3.5, 5, 15, 14), 2, 2);
      p.drawLine(QPointF(3.5, 9.5), QPointF(18.5, 9.5));
      p.drawLine(QPointF(7.5, 3), QPointF(7.5, 6.5));
      p.drawLine(QPointF(14.5, 3), QPointF(14.5, 6.5));
      p.drawLine(QPointF(13, 21), QPointF(13.6, 18.4));
      p.drawLine(QPointF(13.6, 18.4), QPointF(20, 12));
      p.drawLine(QPointF(20, 12), QPointF(22, 14));
      p.drawLine(QPointF(22, 14), QPointF(15.6, 20.4));
      p.drawLine(QPointF(15.6, 20.4), QPointF(13, 21));
      break;
    case Kind::ArrowLeft:
      p.drawLine(QPointF(19, 12), QPointF(5, 12));
      p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
      break;
    case Kind::MoreVertical: {
      // The dots are filled in the pen's colour with no outline. The pen and the empty brush are
      // then put back as pixmap() set them.
      const QPen pen = p.pen();
      p.setBrush(pen.color());
      p.setPen(Qt::NoPen);
      for (double y : {5.5, 12.0, 18.5}) p.drawEllipse(QPointF(12, y), 1.8, 1.8);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      break;
    }
    case Kind::Shield: {
      const qreal s = 24;
      QPainterPath path;
      path.moveTo(s * 0.5, s * 0.1);
      path.lineTo(s * 0.84, s * 0.24);
      path.cubicTo(s * 0.84, s * 0.6, s * 0.68, s * 0.8, s * 0.5, s * 0.9);
      path.cubicTo(s * 0.32, s * 0.8, s * 0.16, s * 0.6, s * 0.16, s * 0.24);
      path.closeSubpath();
      p.drawPath(path);
      p.drawPolyline(QPolygonF({QPointF(s * 0.36, s * 0.5), QPointF(s * 0.47, s * 0.61), QPointF(s * 0.66, s * 0.4)}));
      break;
    }
    case Kind::Lock: {
      const qreal s = 24;
      p.drawRoundedRect(QRectF(s * 0.2, s * 0.44, s * 0.6, s * 0.44), 2.5, 2.5);
      // drawArc takes sixteenths of a degree, so 0 to 180 * 16 is the top half of an ellipse
      // centred at y 9.36. Its two ends at that height are carried down by the short lines to the
      // body's top at 10.56.
      p.drawArc(QRectF(s * 0.32, s * 0.14, s * 0.36, s * 0.5), 0, 180 * 16);
      p.drawLine(QPointF(s * 0.32, s * 0.39), QPointF(s * 0.32, s * 0.44));
      p.drawLine(QPointF(s * 0.68, s * 0.39), QPointF(s * 0.68, s * 0.44));
      // A round-capped point as wide as the 1.8 stroke marks the keyhole.
      p.drawPoint(QPointF(s * 0.5, s * 0.64));
      break;
    }
    case Kind::Key: {
      const qreal s = 24;
      p.drawEllipse(QRectF(s * 0.1, s * 0.34, s * 0.32, s * 0.32));
      p.drawLine(QPointF(s * 0.42, s * 0.5), QPointF(s * 0.9, s * 0.5));
      p.drawLine(QPointF(s * 0.74, s * 0.5), QPointF(s * 0.74, s * 0.66));
      p.drawLine(QPointF(s * 0.86, s * 0.5), QPointF(s * 0.86, s * 0.62));
      break;
    }
    case Kind::Sync: {
      const qreal s = 24;
      const QRectF circle(s * 0.18, s * 0.18, s * 0.64, s * 0.64);
      // Two arcs of 130 degrees, from 30 and from 210, leave 50-degree gaps at the left (160 to
      // 210) and at the right (340 to 30), where the arrow heads sit.
      p.drawArc(circle, 30 * 16, 130 * 16);
      p.drawArc(circle, 210 * 16, 130 * 16);
      // Arrow heads at the ends of the two arcs, turning the same way.
      p.drawPolyline(QPolygonF({QPointF(s * 0.12, s * 0.30), QPointF(s * 0.20, s * 0.43), QPointF(s * 0.33, s * 0.36)}));
      p.drawPolyline(QPolygonF({QPointF(s * 0.88, s * 0.70), QPointF(s * 0.80, s * 0.57), QPointF(s * 0.67, s * 0.64)}));
      break;
    }
    case Kind::OpenInNew: {
      const qreal s = 24;
      QPainterPath box;
      box.moveTo(s * 0.45, s * 0.2);
      box.lineTo(s * 0.2, s * 0.2);
      box.lineTo(s * 0.2, s * 0.8);
      box.lineTo(s * 0.8, s * 0.8);
      box.lineTo(s * 0.8, s * 0.55);
      p.drawPath(box);
      // The box is left open at its top-right corner, from x 10.8 along the top edge and from y
      // 13.2 down the right edge, where the arrow leaves it.
      p.drawLine(QPointF(s * 0.48, s * 0.52), QPointF(s * 0.84, s * 0.16));
      p.drawPolyline(QPolygonF({QPointF(s * 0.6, s * 0.16), QPointF(s * 0.84, s * 0.16), QPointF(s * 0.84, s * 0.4)}));
      break;
    }
    case Kind::Clock:
      p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
      // Hands run from twelve o'clock down to the centre and out toward four o'clock.
      p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
      break;
    case Kind::AddTask: {
      QPainterPath check;
      check.moveTo(3.5, 12);
      check.lineTo(8, 16.5);
      check.lineTo(15, 8);
      p.drawPath(check);
      // The plus is centred at (18.5, 16), beside the check's lower right, and is 8 units across
      // both ways.
      p.drawLine(QPointF(18.5, 12), QPointF(18.5, 20));
      p.drawLine(QPointF(14.5, 16), QPointF(22.5, 16));
      break;
    }
    case Kind::Trash: {
      p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
      p.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(15, 6.5)}));
      QPainterPath bin;
      bin.moveTo(6, 6.5);
      bin.lineTo(7, 20.5);
      bin.lineTo(17, 20.5);
      bin.lineTo(18, 6.5);
      p.drawPath(bin);
      p.drawLine(QPointF(10, 10), QPointF(10.4, 17));
      p.drawLine(QPointF(14, 10), QPointF(13.6, 17));
      break;
    }
  }
}

// The menu's busier glyphs keep a slightly finer stroke so they do not look
// heavier than the single-line ones beside them.
qreal strokeWidth(Kind kind) {
  switch (kind) {
    case Kind::ClosedBook:
    case Kind::PagePlus:
    case Kind::Magnifier:
    case Kind::Flower:
    case Kind::Gear:
      return 1.7;
    default:
      return 1.8;
  }
}

}  // namespace

QPixmap pixmap(Kind kind, const QColor& color, int size, qreal devicePixelRatio) {
  // QSize times the ratio gives whole device pixels: size 18 at ratio 2 makes a 36 x 36 pixmap,
  // which setDevicePixelRatio reports as 18 x 18 logical.
  QPixmap pm(QSize(size, size) * devicePixelRatio);
  pm.setDevicePixelRatio(devicePixelRatio);
  // A new QPixmap's contents are undefined, so it is cleared to transparent before drawing.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The painter already maps logical pixels to device pixels by the ratio. This scale maps the
  // 24-unit grid onto `size`: for size 18 it is 0.75, so a 1.8 stroke becomes 1.35 logical pixels.
  p.scale(size / 24.0, size / 24.0);
  QPen pen(color, strokeWidth(kind), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  draw(p, kind);
  return pm;
}

QIcon icon(Kind kind, const QColor& color, int size) {
  QIcon result;
  // QIcon picks whichever pixmap suits the screen's ratio; both report the same logical size.
  result.addPixmap(pixmap(kind, color, size, 1.0));
  result.addPixmap(pixmap(kind, color, size, 2.0));
  return result;
}

}  // namespace ink_icons
